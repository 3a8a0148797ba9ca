// Catalogue texts in the interface language. Each lookup passes the
// catalogue's English text as the default, so a text without a translation
// still shows; the keys come from `catalogueKeys`.

import { catalogueKeys } from "../../i18n";
import { defaultVariantOf, getNodeDefinition } from "./catalogue";
import type {
  AcceptedSource,
  InputProfile,
  MediaKind,
  NodeDefinition,
  NodeParameter,
  NodeVariant,
  ParameterOption,
  PortRole,
} from "./types";

/** A key built from catalogue identifiers by `catalogueKeys`. */
type CatalogueKey = ReturnType<typeof catalogueKeys.port>;

/** The interface translator: `translate` of the strings, or `t` of `useSettingsTranslation`. */
export type Translator = (key: CatalogueKey, options: { defaultValue: string; [value: string]: unknown }) => string;

/** What the port label lookups read of a definition port or a node-type port. */
export interface LabelledPort {
  readonly id: string;
  readonly kind: MediaKind;
  readonly label: string;
  readonly role?: PortRole;
  readonly acceptedSource?: AcceptedSource;
  readonly dynamicIndex?: number;
}

// No text of the tables is this, so getting it back means "no translation".
const NO_TRANSLATION = "\u0000";

function translation(t: Translator, key: CatalogueKey): string | undefined {
  const text = t(key, { defaultValue: NO_TRANSLATION });
  return text === NO_TRANSLATION ? undefined : text;
}

function indexed(t: Translator, label: string, index: number): string {
  return t(catalogueKeys.indexedPort, { defaultValue: "{{label}} {{index}}", label, index });
}

// These two join their title with the variant's ("Text to Image: General
// Natural"); every other generation or utility node is known by its variant.
const COMPOSED_TITLE_DEFINITIONS: ReadonlySet<string> = new Set(["zuvi.image.text_to_image", "zuvi.video.image_to_video"]);

/** Whether a node of this definition is titled by its variant's title alone. */
export function variantTitleStandsAlone(definition: Pick<NodeDefinition, "id" | "category">): boolean {
  return (
    (definition.category === "generation" || definition.category === "utility") &&
    !COMPOSED_TITLE_DEFINITIONS.has(definition.id)
  );
}

export function localizedDefinitionTitle(t: Translator, definition: NodeDefinition): string {
  return t(catalogueKeys.definitionTitle(definition.id), { defaultValue: definition.title });
}

export function localizedDefinitionDescription(t: Translator, definition: NodeDefinition): string {
  return t(catalogueKeys.definitionDescription(definition.id), { defaultValue: definition.description });
}

export function localizedVariantTitle(t: Translator, variant: NodeVariant): string {
  return t(catalogueKeys.variantTitle(variant.id), { defaultValue: variant.title });
}

export function localizedVariantDescription(t: Translator, variant: NodeVariant): string {
  const fallback = variant.description ?? variant.agent.bestFor[0] ?? variant.title;
  return t(catalogueKeys.variantDescription(variant.id), { defaultValue: fallback });
}

export function localizedNodeTitle(t: Translator, definition: NodeDefinition, variant?: NodeVariant | null): string {
  const definitionTitle = localizedDefinitionTitle(t, definition);
  if (variant == null) {
    return definitionTitle;
  }
  const variantTitle = localizedVariantTitle(t, variant);
  if (variantTitleStandsAlone(definition)) {
    return variantTitle;
  }
  return t(catalogueKeys.composedTitle, {
    defaultValue: "{{definition}}: {{variant}}",
    definition: definitionTitle,
    variant: variantTitle,
  });
}

export function localizedNodeDescription(t: Translator, definition: NodeDefinition, variant?: NodeVariant | null): string {
  return variant == null ? localizedDefinitionDescription(t, definition) : localizedVariantDescription(t, variant);
}

export function localizedInputProfileLabel(t: Translator, profile: InputProfile): string {
  return t(catalogueKeys.inputProfile(profile.id), { defaultValue: profile.label });
}

export function localizedParameterLabel(t: Translator, parameter: Pick<NodeParameter, "key" | "label">): string {
  return t(catalogueKeys.parameter(parameter.key), { defaultValue: parameter.label });
}

export function localizedOptionLabel(t: Translator, parameterKey: string, option: ParameterOption): string {
  return t(catalogueKeys.parameterOption(parameterKey, option.value), { defaultValue: option.label });
}

/** The hint shown beside an option; empty when it has none. */
export function localizedOptionHint(t: Translator, parameterKey: string, value: string): string {
  return translation(t, catalogueKeys.parameterOptionHint(parameterKey, value)) ?? "";
}

// Roles whose own wording is clearer than the port's name wherever it exists.
const REFERENCE_ROLES: ReadonlySet<PortRole> = new Set([
  "imageInput",
  "imageReference",
  "videoReference",
  "audioReference",
  "emotionReference",
]);

/** The label of one port, as the inspector and the port lists of one node show it. */
export function localizedPortLabel(t: Translator, port: LabelledPort): string {
  const own = translation(t, catalogueKeys.port(port.id));
  let label = own ?? port.label;
  const role = port.role;
  if (role !== undefined && (REFERENCE_ROLES.has(role) || (own === undefined && role !== "result"))) {
    label = t(catalogueKeys.port(role), { defaultValue: label });
  }
  return port.dynamicIndex === undefined ? label : indexed(t, label, port.dynamicIndex);
}

const OUTPUT_LABELS_BY_ROLE: Partial<Record<PortRole, readonly [name: string, english: string]>> = {
  firstFrame: ["firstFrameOutput", "First Frame Output"],
  lastFrame: ["lastFrameOutput", "Last Frame Output"],
  vocals: ["vocalsOutput", "Vocals Output"],
  instrumental: ["instrumentalOutput", "Instrumental Output"],
};

const OUTPUT_LABELS_BY_KIND: Readonly<Record<MediaKind, readonly [name: string, english: string]>> = {
  image: ["imageOutput", "Image Output"],
  video: ["videoOutput", "Video Output"],
  audio: ["audioOutput", "Audio Output"],
  text: ["textOutput", "Text Output"],
};

export function localizedOutputPortLabel(t: Translator, port: LabelledPort): string {
  const byRole = port.role === undefined ? undefined : OUTPUT_LABELS_BY_ROLE[port.role];
  const named = byRole ?? (Object.hasOwn(OUTPUT_LABELS_BY_KIND, port.kind) ? OUTPUT_LABELS_BY_KIND[port.kind] : undefined);
  if (named === undefined) {
    return localizedPortLabel(t, port);
  }
  const [name, english] = named;
  return t(catalogueKeys.port(name), { defaultValue: english });
}

const NUMBERED_KINDS: ReadonlySet<MediaKind> = new Set(["image", "video", "audio"]);

/**
 * Labels of the input ports drawn on one node. Media ports are named by
 * their kind and, when a kind occurs more than once, numbered within it;
 * a template voice and an emotion reference keep their own names.
 */
export function localizedInputPortLabels(t: Translator, ports: readonly LabelledPort[]): string[] {
  const totals = new Map<MediaKind, number>();
  for (const port of ports) {
    totals.set(port.kind, (totals.get(port.kind) ?? 0) + 1);
  }
  const numbered = new Map<MediaKind, number>();
  return ports.map((port) => {
    if (!NUMBERED_KINDS.has(port.kind)) {
      return localizedPortLabel(t, port);
    }
    const index = (numbered.get(port.kind) ?? 0) + 1;
    numbered.set(port.kind, index);
    const isTemplateVoice = port.id === "templateVoice";
    const isEmotionReference = port.role === "emotionReference";
    const name = isTemplateVoice
      ? "templateVoice"
      : isEmotionReference
        ? "emotionReference"
        : port.acceptedSource === "veo3Video"
          ? "veo3VideoInput"
          : `${port.kind}Input`;
    const label = t(catalogueKeys.port(name), { defaultValue: port.label });
    const keepsOwnName = isTemplateVoice || isEmotionReference;
    return (totals.get(port.kind) ?? 0) > 1 && !keepsOwnName ? indexed(t, label, index) : label;
  });
}

/** What a graph node stores of its catalogue identity and its own texts. */
export interface NodeInstanceTexts {
  readonly definitionId: string;
  readonly variantId?: string | null;
  readonly title: string;
  readonly description: string;
}

function instanceCatalogue(node: NodeInstanceTexts) {
  const definition = getNodeDefinition(node.definitionId);
  return definition === undefined ? undefined : { definition, variant: defaultVariantOf(definition, node.variantId) };
}

/** A graph node's title; a node of a definition this build lacks keeps its stored title. */
export function localizedInstanceTitle(t: Translator, node: NodeInstanceTexts): string {
  const found = instanceCatalogue(node);
  return found === undefined ? node.title : localizedNodeTitle(t, found.definition, found.variant);
}

export function localizedInstanceDescription(t: Translator, node: NodeInstanceTexts): string {
  const found = instanceCatalogue(node);
  return found === undefined ? node.description : localizedNodeDescription(t, found.definition, found.variant);
}
