// Simplified and Traditional Chinese script conversion. The dictionaries are
// larger than the rest of the page's first code together, so they load in a
// chunk of their own when a run first needs them (`loadChineseConversion`,
// awaited by the runners before they convert or build a plan); building a
// converter also takes a noticeable part of a second, so each direction is
// built the first time it is needed and kept.

type OpenCC = typeof import("opencc-js");

export type ConversionDirection = "simplified_to_traditional" | "traditional_to_simplified";

type Convert = (text: string) => string;

const converters = new Map<ConversionDirection, Convert>();
let opencc: OpenCC | null = null;
let loading: Promise<void> | null = null;

/** Loads the dictionaries once; every later call answers at once. */
export function loadChineseConversion(): Promise<void> {
  loading ??= import("opencc-js").then(
    (module) => {
      opencc = module;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

function converterFor(direction: ConversionDirection): Convert {
  let convert = converters.get(direction);
  if (convert === undefined) {
    if (opencc === null) throw new Error("Chinese script conversion is not loaded yet.");
    const { Converter } = opencc;
    // Taiwan standard with its phrases both ways, so that a round trip keeps the vocabulary.
    convert =
      direction === "traditional_to_simplified" ? Converter({ from: "twp", to: "cn" }) : Converter({ from: "cn", to: "twp" });
    converters.set(direction, convert);
  }
  return convert;
}

/** Anything but the one reverse direction converts to Traditional Chinese. */
export function normalizeConversionDirection(value: unknown): ConversionDirection {
  return value === "traditional_to_simplified" ? "traditional_to_simplified" : "simplified_to_traditional";
}

export function conversionTargetLanguage(direction: unknown): string {
  return normalizeConversionDirection(direction) === "traditional_to_simplified" ? "Simplified Chinese" : "Traditional Chinese";
}

export function convertChineseVariant(text: string, direction: unknown): string {
  if (text === "") return "";
  return converterFor(normalizeConversionDirection(direction))(text);
}
