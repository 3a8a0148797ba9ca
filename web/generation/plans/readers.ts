// How plan bodies read a request's parameters. Stored values come from
// documents of several versions, so each reader accepts the forms a value
// has been stored in and falls back instead of failing.

import { isPlainObject, numericValue } from "../../bridge";

type Parameters = Readonly<Record<string, unknown>>;

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isFilledText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

/** A text with characters unchanged, a finite number as its decimal text, else the fallback. */
export function textOf(parameters: Parameters, key: string, fallback: string): string {
  const value = parameters[key];
  if (isFilledText(value)) return value;
  if (isFiniteNumber(value)) return String(value);
  return fallback;
}

/** The text trimmed; absent when blank. */
export function optionalTrimmedText(parameters: Parameters, key: string): string | undefined {
  const text = textOf(parameters, key, "").trim();
  return text === "" ? undefined : text;
}

/** A boolean, or a text that is true exactly when it reads "true"; absent otherwise. */
export function flagOf(parameters: Parameters, key: string): boolean | undefined {
  const value = parameters[key];
  if (typeof value === "boolean") return value;
  if (typeof value === "string") return value === "true";
  return undefined;
}

export function optionalNumberOf(parameters: Parameters, key: string): number | undefined {
  return numericValue(parameters[key]);
}

export function numberOf(parameters: Parameters, key: string, fallback: number): number {
  return numericValue(parameters[key]) ?? fallback;
}

/** A seed as a number where it reads as one; any other text is passed on for the model to judge. */
export function seedOf(parameters: Parameters, key = "seed"): number | string | undefined {
  const value = parameters[key];
  const parsed = numericValue(value);
  if (parsed !== undefined) return parsed;
  return isFilledText(value) ? value : undefined;
}

/** A metadata member that should be an object, read as an empty one when it is not. */
export function objectOr(value: unknown): Record<string, unknown> {
  return isPlainObject(value) ? value : {};
}
