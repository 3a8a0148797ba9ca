// Keys of node-catalogue texts. Catalogue identifiers ("zuvi.image.text_to_image")
// become key segments ("zuvi_image_text_to_image"), so dots and colons in them
// never split a key.

import type { CatalogueTextKey } from "./textKeys";

export function catalogueKeySegment(identifier: string): string {
  const segment = identifier.replace(/[^A-Za-z0-9]+/g, "_").replace(/^_+|_+$/g, "");
  return segment.length > 0 ? segment : "empty";
}

const key = (text: string) => text as CatalogueTextKey;
const segment = catalogueKeySegment;

export const catalogueKeys = {
  definitionTitle: (definition: string) => key(`nodes.definitions.${segment(definition)}.title`),
  definitionDescription: (definition: string) => key(`nodes.definitions.${segment(definition)}.description`),
  variantTitle: (variant: string) => key(`nodes.variants.${segment(variant)}.title`),
  variantDescription: (variant: string) => key(`nodes.variants.${segment(variant)}.description`),
  inputProfile: (profile: string) => key(`nodes.inputProfiles.${segment(profile)}`),
  parameter: (parameter: string) => key(`nodes.parameters.${segment(parameter)}`),
  parameterOption: (parameter: string, value: string) =>
    key(`nodes.parameterOptions.${segment(parameter)}.${segment(value)}`),
  parameterOptionHint: (parameter: string, value: string) =>
    key(`nodes.parameterOptionHints.${segment(parameter)}.${segment(value)}`),
  port: (portIdOrRole: string) => key(`nodes.ports.${segment(portIdOrRole)}`),
  composedTitle: key("nodes.composedTitle"),
  indexedPort: key("nodes.ports.indexed"),
} as const;
