// Keys of node-catalogue texts. Catalogue identifiers ("zuvi.image.text_to_image")
// become key segments ("zuvi_image_text_to_image"), so dots and colons in them
// never split a key.

export function catalogueKeySegment(identifier: string): string {
  const segment = identifier.replace(/[^A-Za-z0-9]+/g, "_").replace(/^_+|_+$/g, "");
  return segment.length > 0 ? segment : "empty";
}

export const catalogueKeys = {
  definitionTitle: (definition: string) => `nodes.definitions.${catalogueKeySegment(definition)}.title`,
  definitionDescription: (definition: string) => `nodes.definitions.${catalogueKeySegment(definition)}.description`,
  variantTitle: (variant: string) => `nodes.variants.${catalogueKeySegment(variant)}.title`,
  variantDescription: (variant: string) => `nodes.variants.${catalogueKeySegment(variant)}.description`,
  inputProfile: (profile: string) => `nodes.inputProfiles.${catalogueKeySegment(profile)}`,
  parameter: (parameter: string) => `nodes.parameters.${catalogueKeySegment(parameter)}`,
  parameterOption: (parameter: string, value: string) =>
    `nodes.parameterOptions.${catalogueKeySegment(parameter)}.${catalogueKeySegment(value)}`,
  parameterOptionHint: (parameter: string, value: string) =>
    `nodes.parameterOptionHints.${catalogueKeySegment(parameter)}.${catalogueKeySegment(value)}`,
  port: (portIdOrRole: string) => `nodes.ports.${catalogueKeySegment(portIdOrRole)}`,
  composedTitle: "nodes.composedTitle",
  indexedPort: "nodes.ports.indexed",
} as const;
