// Readers of loosely typed JSON values: documents and task records come from
// disk and from the service, so every member is checked before it is used.

import { isPlainObject } from "../bridge";

export { withoutUndefined } from "../bridge";

export type JsonObject = Record<string, unknown>;

/** The value when it is a plain object (not an array, not null). */
export function objectOf(value: unknown): JsonObject | undefined {
  return isPlainObject(value) ? value : undefined;
}

/** The value when it is a string holding a non-space character, untrimmed. */
export function presentText(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

/** The value trimmed when it is a string holding a non-space character. */
export function trimmedText(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : undefined;
}

/** The first argument that is a string with a non-space character, trimmed. */
export function firstTrimmed(...values: unknown[]): string | undefined {
  for (const value of values) {
    const text = trimmedText(value);
    if (text !== undefined) return text;
  }
  return undefined;
}

/** A value as a line of text: a string trimmed (none when blank), a finite number, or a truth value. */
export function scalarText(value: unknown): string | undefined {
  if (typeof value === "string") return trimmedText(value);
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : undefined;
  return typeof value === "boolean" ? String(value) : undefined;
}

/** The first argument that has a scalar text, as that text. */
export function firstScalarText(...values: unknown[]): string | undefined {
  for (const value of values) {
    const text = scalarText(value);
    if (text !== undefined) return text;
  }
  return undefined;
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** The first argument that is a finite number, or a string that reads as one. */
export function firstNumber(...values: unknown[]): number | undefined {
  for (const value of values) {
    if (typeof value === "number" && Number.isFinite(value)) return value;
    if (typeof value === "string" && DECIMAL.test(value.trim())) {
      const number = Number(value.trim());
      if (Number.isFinite(number)) return number;
    }
  }
  return undefined;
}

/** The first argument that is a plain object. */
export function firstObject(...values: unknown[]): JsonObject | undefined {
  for (const value of values) {
    const object = objectOf(value);
    if (object !== undefined) return object;
  }
  return undefined;
}
