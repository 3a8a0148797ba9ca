// What the Node Library lists: one entry per offered definition and variant,
// which of them the user's settings hide, which match the search, and the
// groups they are shown in.

import {
  definitionsOfKind,
  isExternalExecutor,
  isNsfwNode,
  localizedDefinitionDescription,
  localizedDefinitionTitle,
  localizedInputProfileLabel,
  localizedNodeDescription,
  localizedNodeTitle,
  localizedVariantDescription,
  localizedVariantTitle,
  type DefinitionKindFilter,
  type NodeDefinition,
  type NodeType,
  type NodeVariant,
  type Translator,
} from "../../generation";
import { applyVariant } from "../nodeTypes";

export const KIND_FILTERS: readonly DefinitionKindFilter[] = ["all", "image", "video", "audio", "text"];

export const LIBRARY_GROUPS = ["image", "video", "audio", "text", "input", "output"] as const;
export type LibraryGroupId = (typeof LIBRARY_GROUPS)[number];

export interface LibraryEntry {
  /** The definition id, a colon, and the variant id or "base". */
  readonly key: string;
  readonly definition: NodeDefinition;
  readonly variant: NodeVariant | undefined;
  readonly nodeType: NodeType;
  readonly nsfw: boolean;
  /** Runs on an outside model. */
  readonly external: boolean;
}

/** The entries of a kind filter in catalogue order; a variant without a node type is left out. */
export function libraryEntries(filter: DefinitionKindFilter): LibraryEntry[] {
  return definitionsOfKind(filter).flatMap((definition) => {
    const variants: readonly (NodeVariant | undefined)[] = definition.variants.length > 0 ? definition.variants : [undefined];
    return variants.flatMap((variant): LibraryEntry[] => {
      const nodeType = applyVariant(definition, variant);
      if (nodeType === undefined) return [];
      return [
        {
          key: `${definition.id}:${variant?.id ?? "base"}`,
          definition,
          variant,
          nodeType,
          nsfw: isNsfwNode(definition, variant) || nodeType.nsfw,
          external: variant !== undefined && isExternalExecutor(variant.executor),
        },
      ];
    });
  });
}

export function libraryGroupOf(definition: NodeDefinition): LibraryGroupId {
  if (definition.category === "input") return "input";
  if (definition.category === "generation") return definition.outputKind;
  return "output";
}

export interface LibraryAccess {
  readonly enableNsfwNodes: boolean;
  readonly enableThirdPartyModels: boolean;
}

export type HiddenReason = "nsfw" | "thirdParty" | "both";

export interface HiddenEntries {
  readonly count: number;
  /** Null when nothing is hidden. */
  readonly reason: HiddenReason | null;
}

function hiddenBy(entry: LibraryEntry, access: LibraryAccess): { nsfw: boolean; external: boolean } {
  return {
    nsfw: entry.nsfw && !access.enableNsfwNodes,
    external: entry.external && !access.enableThirdPartyModels,
  };
}

export function isHiddenEntry(entry: LibraryEntry, access: LibraryAccess): boolean {
  const by = hiddenBy(entry, access);
  return by.nsfw || by.external;
}

/** How many entries the settings hide, and which settings would list them. */
export function hiddenEntries(entries: readonly LibraryEntry[], access: LibraryAccess): HiddenEntries {
  let count = 0;
  let nsfw = false;
  let external = false;
  for (const entry of entries) {
    const by = hiddenBy(entry, access);
    if (by.nsfw || by.external) count += 1;
    nsfw ||= by.nsfw;
    external ||= by.external;
  }
  const reason: HiddenReason | null = nsfw && external ? "both" : nsfw ? "nsfw" : external ? "thirdParty" : null;
  return { count, reason };
}

function variantOwnTexts(variant: NodeVariant): string[] {
  return [
    variant.id,
    variant.title,
    variant.description ?? "",
    ...variant.capabilities.styleTags,
    ...variant.capabilities.supports,
    ...variant.agent.bestFor,
    ...(variant.agent.avoidWhen ?? []),
  ];
}

/** Every text an entry is found by. */
export function searchTexts(t: Translator, entry: LibraryEntry): string[] {
  const { definition, variant } = entry;
  const texts = [
    definition.title,
    definition.description,
    definition.family,
    definition.outputKind,
    ...definition.tags,
    ...definition.inputProfiles.flatMap((profile) => [profile.id, profile.label, localizedInputProfileLabel(t, profile)]),
  ];
  if (variant !== undefined) {
    texts.push(localizedNodeTitle(t, definition, variant), localizedNodeDescription(t, definition, variant));
    texts.push(...variantOwnTexts(variant));
    return texts;
  }
  // An entry standing for the whole definition is found by any of its variants.
  texts.push(localizedDefinitionTitle(t, definition), localizedDefinitionDescription(t, definition));
  for (const each of definition.variants) {
    texts.push(
      ...variantOwnTexts(each),
      localizedVariantTitle(t, each),
      localizedNodeTitle(t, definition, each),
      localizedVariantDescription(t, each),
    );
  }
  return texts;
}

export function matchesSearch(t: Translator, entry: LibraryEntry, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  if (wanted === "") return true;
  return searchTexts(t, entry).some((text) => text.toLowerCase().includes(wanted));
}

export interface LibraryGroup {
  readonly id: LibraryGroupId;
  readonly entries: readonly LibraryEntry[];
}

export interface LibraryView {
  readonly groups: readonly LibraryGroup[];
  readonly hidden: HiddenEntries;
}

/** The visible entries in their groups (empty groups left out), and what the settings hide before the search. */
export function libraryView(
  t: Translator,
  entries: readonly LibraryEntry[],
  access: LibraryAccess,
  search: string,
): LibraryView {
  const visible = entries.filter((entry) => !isHiddenEntry(entry, access) && matchesSearch(t, entry, search));
  const groups = LIBRARY_GROUPS.map((id) => ({
    id,
    entries: visible.filter((entry) => libraryGroupOf(entry.definition) === id),
  })).filter((group) => group.entries.length > 0);
  return { groups, hidden: hiddenEntries(entries, access) };
}

const SHOWN_PROFILES = 3;

/** The labels of a generation or utility node's first input profiles, and "+N" for the rest. */
export function profileTags(t: Translator, definition: NodeDefinition): string[] {
  if (definition.category !== "generation" && definition.category !== "utility") return [];
  const profiles = definition.inputProfiles;
  const shown = profiles.slice(0, SHOWN_PROFILES).map((profile) => localizedInputProfileLabel(t, profile));
  return profiles.length > SHOWN_PROFILES ? [...shown, `+${profiles.length - SHOWN_PROFILES}`] : shown;
}
