// The order in which the node card lists a node's parameters: what a user
// reaches for first (the prompt, the framing, the length) comes before the
// fine controls of a model, whatever order the catalogue declares them in.

const EMOTIONS = ["happy", "angry", "sad", "fear", "hate", "low", "surprise", "neutral"] as const;
const SAMPLING = [
  "temperature",
  "top_p",
  "top_k",
  "num_beams",
  "repetition_penalty",
  "length_penalty",
  "max_mel_tokens",
  "max_tokens_per_sentence",
] as const;

const capitalized = (word: string): string => word.charAt(0).toUpperCase() + word.slice(1);

const RANKS: ReadonlyMap<string, number> = new Map<string, number>([
  ["prompt", 0],
  ["text", 1],
  ["cameraAngle", 2],
  ["cameraMove", 2],
  ["aspectRatio", 10],
  ["size", 10],
  ["resolution", 20],
  ["duration", 30],
  ["input_duration", 30],
  ["output_duration", 30],
  ["firstFrameSource", 31],
  ["lastFrameSource", 32],
  ...EMOTIONS.flatMap((word, index): [string, number][] => [
    [word, 40 + index],
    [capitalized(word), 40 + index],
  ]),
  ["emotion_weight", 48],
  ["mode", 50],
  ["do_sample_mode", 51],
  ...SAMPLING.map((key, index): [string, number] => [key, 60 + index]),
  ["seed", 70],
]);

const UNRANKED = 100;

export function parameterRank(key: string): number {
  return RANKS.get(key) ?? UNRANKED;
}

/**
 * The parameters by rank; parameters of one rank by their label as the
 * interface language sorts it, so that the order reads naturally in each.
 */
export function sortParameters<T extends { readonly key: string }>(
  parameters: readonly T[],
  labelOf: (parameter: T) => string,
  locale: string,
): T[] {
  const collator = new Intl.Collator(locale);
  return parameters
    .map((parameter) => ({ parameter, rank: parameterRank(parameter.key), label: labelOf(parameter) }))
    .sort((a, b) => a.rank - b.rank || collator.compare(a.label, b.label))
    .map((entry) => entry.parameter);
}
