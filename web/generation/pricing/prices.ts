// The price of a graph node and of a Node Library entry. Nodes that run in
// the front end or run nothing cost nothing; every other node is priced by a
// key naming a row of the built-in price table, refined per resolution by
// the server's entries. Video rows are prices per second of output.

import { numericValue } from "../../bridge";
import type { ExecutorKind, NodeDefinition, NodeParameter, NodeVariant, ParameterValue } from "../catalogue";
import { resolveParameters, type WorkflowDefaults } from "../request";
import { FREE_PRICE, type PriceEntry, type PriceRange } from "./types";

export const PRICE_RESOLUTIONS = ["480p", "720p", "1080p", "1k", "2k", "4k"] as const;
export type PriceResolution = (typeof PRICE_RESOLUTIONS)[number];

/** Credits per run (per second for per-second keys), by resolution; cells in column order. */
export type PriceRow = Readonly<Partial<Record<PriceResolution, number>>>;

const DEFAULT_RESOLUTION = "720p";
const DEFAULT_DURATION = 5;

export const BUILTIN_PRICES: Readonly<Record<string, PriceRow>> = {
  t2i_general_base_nsfw_b: { "480p": 5, "720p": 10, "1080p": 20 },
  t2i_general_base_nsfw_b_quality: { "480p": 8, "720p": 15, "1080p": 30 },
  t2i_anima_base_nsfw_a: { "480p": 5, "720p": 10, "1080p": 20 },
  qwen2511_nsfw: { "480p": 8, "720p": 15, "1080p": 30 },
  i2v_general_base_nsfw_a_input_1: { "480p": 5, "720p": 10, "1080p": 20 },
  i2v_general_base_nsfw_a_input_2: { "480p": 6, "720p": 12, "1080p": 24 },
  "external.gpt_image_2": { "1k": 15, "2k": 30, "4k": 60 },
  "external.nanobanana.gemini_3_pro_image": { "1k": 15, "2k": 30, "4k": 60 },
  "seedance.2_0.standard": { "480p": 2, "720p": 4, "1080p": 8, "4k": 16 },
  "happyhorse.1_0.standard": { "720p": 3, "1080p": 6 },
  "grok_imagine.1_5.video": { "480p": 4, "720p": 6 },
  "veo3.1.fast.generate": { "720p": 8, "1080p": 12, "4k": 24 },
  "veo3.1.quality.generate": { "720p": 12, "1080p": 18, "4k": 36 },
  "veo3.1.lite.generate": { "720p": 5, "1080p": 8, "4k": 16 },
  "veo3.1.fast.remix": { "720p": 8, "1080p": 12, "4k": 24 },
  "veo3.1.quality.remix": { "720p": 12, "1080p": 18, "4k": 36 },
  tts_indextts2_audio: { "720p": 4 },
  tts_indextts2_vector: { "720p": 4 },
  tts_longcat: { "720p": 4 },
  asr_qwen3: { "720p": 2 },
  "external.grok.translate": { "720p": 1 },
  "external.grok.4_3": { "720p": 1 },
  "external.gpt.5_5": { "720p": 1 },
  "suno.music": { "720p": 10 },
  "suno.sound_effect": { "720p": 4 },
  "suno.cover": { "720p": 10 },
  "suno.add_vocals": { "720p": 10 },
  "suno.stem_split": { "720p": 4 },
};

const FREE_EXECUTORS: ReadonlySet<ExecutorKind> = new Set(["none", "localText"]);

const rowOf = (key: string): PriceRow | undefined => (Object.hasOwn(BUILTIN_PRICES, key) ? BUILTIN_PRICES[key] : undefined);
const ifRow = (key: string): string | null => (rowOf(key) === undefined ? null : key);

const SUNO_KEYS: Readonly<Record<string, string>> = {
  "zuvi.audio.suno_sound_effect": "suno.sound_effect",
  "zuvi.audio.suno_cover": "suno.cover",
  "zuvi.audio.suno_add_vocals": "suno.add_vocals",
  "zuvi.audio.suno_stem_split": "suno.stem_split",
};

function veo3Key(definition: NodeDefinition, variant: NodeVariant, model: string): string | null {
  const tier = model.includes("quality") ? "quality" : model.includes("lite") ? "lite" : "fast";
  const remix = definition.id === "zuvi.video.veo3_edit" || variant.id.includes(".remix");
  // There is no Lite remix: a remix is priced as the Fast one.
  const key = remix ? `veo3.1.${tier === "lite" ? "fast" : tier}.remix` : `veo3.1.${tier}.generate`;
  return ifRow(key);
}

/** The row of the built-in table a node is priced by; null when it has none. */
export function priceKey(definition: NodeDefinition, variant: NodeVariant): string | null {
  const executor = variant.executor;
  switch (executor.kind) {
    case "none":
    case "localText":
      return null;
    case "zuviTask":
      return ifRow(executor.workflow);
    case "externalImage": {
      if (executor.service.toLowerCase() === "nanobanana") return "external.nanobanana.gemini_3_pro_image";
      if (executor.model.toLowerCase().includes("gpt-image-2")) return "external.gpt_image_2";
      return ifRow(executor.model);
    }
    case "externalVideo": {
      const model = executor.model.toLowerCase();
      if (model.includes("happyhorse")) return "happyhorse.1_0.standard";
      if (model.includes("seedance") || model.includes("doubao")) return "seedance.2_0.standard";
      if (model.includes("grok-imagine")) return "grok_imagine.1_5.video";
      if (model.includes("veo3")) return veo3Key(definition, variant, model);
      return ifRow(variant.id) ?? ifRow(executor.model);
    }
    case "externalAudio": {
      const suno = SUNO_KEYS[definition.id];
      if (suno !== undefined && Object.hasOwn(SUNO_KEYS, definition.id)) return suno;
      return definition.id.includes("suno") ? "suno.music" : null;
    }
    case "externalText": {
      const model = executor.model.toLowerCase();
      if (model.includes("gpt-5.5")) return "external.gpt.5_5";
      if (definition.id === "zuvi.text.grok_4_3") return "external.grok.4_3";
      return model.includes("grok") ? "external.grok.translate" : null;
    }
    default:
      return null;
  }
}

const PER_SECOND_PREFIXES = ["i2v.", "i2v_", "t2v.", "t2v_", "seedance.", "happyhorse.", "veo3."];

/** Whether a key's prices are per second of output. */
export function isPerSecondKey(key: string): boolean {
  return PER_SECOND_PREFIXES.some((prefix) => key.startsWith(prefix)) || key.includes(".video.") || key.includes("grok_imagine");
}

function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

/** Trimmed and lower-cased; nothing means "720p". */
export function normalizeResolution(value: unknown): string {
  const text = textOf(value).trim().toLowerCase();
  return text === "" ? DEFAULT_RESOLUTION : text;
}

/** The entries that name a key, skipping anything in the reply that is not an entry. */
function entriesFor(key: string, entries: readonly PriceEntry[]): PriceEntry[] {
  return entries.filter(
    (entry) => entry !== null && typeof entry === "object" && (entry.workflowName === key || entry.nodeId === key),
  );
}

/** What one run costs at a resolution and, for per-second keys, a duration. */
export function keyCost(key: string, resolution: unknown, duration: number | undefined, entries: readonly PriceEntry[]): number {
  const wanted = normalizeResolution(resolution);
  const entry = entriesFor(key, entries).find((each) => normalizeResolution(each.resolution) === wanted);
  let cost = entry === undefined ? undefined : numericValue(entry.cost);
  if (cost === undefined) {
    const row = rowOf(key) ?? {};
    cost = (row as Record<string, number>)[wanted] ?? row["720p"] ?? Object.values(row)[0] ?? 0;
  }
  if (isPerSecondKey(key) && duration !== undefined && duration > 0) {
    return cost * Math.max(0, Math.round(duration));
  }
  return cost;
}

/** The definition's parameters the variant shows. */
function shownParameters(definition: NodeDefinition, variant: NodeVariant): readonly NodeParameter[] {
  const ids = variant.compatibility?.compatibleParameterIds;
  if (ids === undefined || ids.length === 0) return definition.parameters;
  return definition.parameters.filter((parameter) => ids.includes(parameter.key));
}

function firstValue(values: Readonly<Record<string, unknown>>, parameters: readonly NodeParameter[], role: string, keys: readonly string[]): unknown {
  const byRole = parameters.find((parameter) => parameter.role === role);
  if (byRole !== undefined) return values[byRole.key];
  for (const key of keys) if (Object.hasOwn(values, key)) return values[key];
  return undefined;
}

function unkeyedPrice(variant: NodeVariant): PriceRange | null {
  return FREE_EXECUTORS.has(variant.executor.kind) ? FREE_PRICE : null;
}

/** A node's price at its own parameters: a fixed price, free, or null when unknown. */
export function nodePrice(
  definition: NodeDefinition | null | undefined,
  variant: NodeVariant | null | undefined,
  parameters: Readonly<Record<string, ParameterValue | unknown>> | null | undefined,
  workflowDefaults: WorkflowDefaults | null | undefined,
  entries: readonly PriceEntry[],
): PriceRange | null {
  if (!definition) return null;
  if (!variant) return FREE_PRICE;
  const key = priceKey(definition, variant);
  if (key === null) return unkeyedPrice(variant);
  const shown = shownParameters(definition, variant);
  const values = resolveParameters({ ...definition, parameters: shown }, variant, parameters, workflowDefaults ?? {});
  const resolution = firstValue(values, shown, "resolution", ["resolution", "quality"]);
  const duration = numericValue(firstValue(values, shown, "duration", ["duration", "input_duration"]));
  const cost = keyCost(key, resolution, duration, entries);
  return { min: cost, max: cost };
}

const DURATION_KEYS: ReadonlySet<string> = new Set(["duration", "input_duration", "output_duration"]);

function unique<T>(values: readonly T[]): T[] {
  return [...new Set(values)];
}

function rangeResolutions(key: string, shown: readonly NodeParameter[], entries: readonly PriceEntry[]): string[] {
  const known = unique([...Object.keys(rowOf(key) ?? {}), ...entriesFor(key, entries).map((entry) => normalizeResolution(entry.resolution))]);
  const offered = shown.flatMap((parameter) =>
    parameter.role === "resolution" && parameter.type === "select" ? parameter.options.map((option) => normalizeResolution(option.value)) : [],
  );
  const priced = unique(offered.filter((resolution) => known.includes(resolution)));
  return priced.length > 0 ? priced : known;
}

function rangeDurations(shown: readonly NodeParameter[]): number[] {
  const durations = shown.flatMap((parameter) => {
    if (parameter.role !== "duration" && !DURATION_KEYS.has(parameter.key)) return [];
    const candidates = parameter.type === "select" && parameter.options.length > 0 ? parameter.options.map((option) => option.value) : [parameter.defaultValue];
    return candidates.map(numericValue).filter((value): value is number => value !== undefined && value > 0);
  });
  const once = unique(durations);
  return once.length > 0 ? once : [DEFAULT_DURATION];
}

/** The lowest and highest price of a variant over the options it offers; null when unknown. */
export function nodePriceRange(
  definition: NodeDefinition | null | undefined,
  variant: NodeVariant | null | undefined,
  entries: readonly PriceEntry[],
): PriceRange | null {
  if (!definition) return null;
  if (!variant) return FREE_PRICE;
  const key = priceKey(definition, variant);
  if (key === null) return unkeyedPrice(variant);
  const shown = shownParameters(definition, variant);
  const durations: readonly (number | undefined)[] = isPerSecondKey(key) ? rangeDurations(shown) : [undefined];
  const costs = rangeResolutions(key, shown, entries).flatMap((resolution) =>
    durations.map((duration) => keyCost(key, resolution, duration, entries)),
  );
  if (costs.length === 0) return null;
  return { min: Math.min(...costs), max: Math.max(...costs) };
}
