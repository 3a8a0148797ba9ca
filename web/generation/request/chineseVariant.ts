// Simplified and Traditional Chinese script conversion. Building a converter
// reads its whole dictionary set, which takes a noticeable part of a second,
// so each direction is built the first time it is needed and kept.

import { Converter } from "opencc-js";

export type ConversionDirection = "simplified_to_traditional" | "traditional_to_simplified";

type Convert = (text: string) => string;

const converters = new Map<ConversionDirection, Convert>();

function converterFor(direction: ConversionDirection): Convert {
  let convert = converters.get(direction);
  if (convert === undefined) {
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
