// The numbers of a slider editor: its bounds, the value it shows, how a
// moved or typed value is written back and how values are printed. Catalogue
// entries may leave bounds out or give a step of 0, so every bound falls back
// to something a range control can use.

import { numericValue } from "../../bridge";

export interface SliderSpec {
  readonly min?: number;
  readonly max?: number;
  readonly step?: number;
  readonly defaultValue: unknown;
}

export interface SliderBounds {
  readonly min: number;
  readonly max: number;
  readonly step: number;
}

const FALLBACK_SPAN = 100;
const MAX_PRINTED_DECIMALS = 4;
const MAX_ROUNDED_DECIMALS = 10;

const finite = (value: number | undefined): value is number => typeof value === "number" && Number.isFinite(value);

export function sliderBounds(spec: SliderSpec): SliderBounds {
  const min = finite(spec.min) ? spec.min : 0;
  const max = finite(spec.max) && spec.max > min ? spec.max : min + FALLBACK_SPAN;
  const step = finite(spec.step) && spec.step > 0 ? spec.step : 1;
  return { min, max, step };
}

/** An empty default means the service picks the value itself. */
export function allowsAuto(spec: SliderSpec): boolean {
  return spec.defaultValue === "";
}

export function isAutoValue(spec: SliderSpec, current: unknown): boolean {
  return allowsAuto(spec) && numericValue(current) === undefined;
}

const clamp = (value: number, bounds: SliderBounds): number => Math.min(bounds.max, Math.max(bounds.min, value));

export function shownSliderValue(spec: SliderSpec, current: unknown, bounds: SliderBounds): number {
  return clamp(numericValue(current) ?? numericValue(spec.defaultValue) ?? bounds.min, bounds);
}

/** Decimals the step is written with (0.05 has 2), up to `cap`. */
export function stepDecimals(step: number, cap: number): number {
  for (let decimals = 0; decimals < cap; decimals += 1) {
    const scaled = step * 10 ** decimals;
    if (Math.abs(scaled - Math.round(scaled)) < 1e-9 * Math.max(1, scaled)) return decimals;
  }
  return cap;
}

/** The value written for v: within the bounds, whole for a whole step, else to the step's decimals. */
export function committedSliderValue(value: number, bounds: SliderBounds): number {
  const clamped = clamp(value, bounds);
  const decimals = stepDecimals(bounds.step, MAX_ROUNDED_DECIMALS);
  if (decimals === 0) return Math.round(clamped);
  const factor = 10 ** decimals;
  return Math.round(clamped * factor) / factor;
}

/** The value with the step's decimals, trailing zeros and a trailing point dropped (0.50 reads 0.5). */
export function printSliderNumber(value: number, step: number): string {
  const text = value.toFixed(stepDecimals(step, MAX_PRINTED_DECIMALS));
  return text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text;
}

const WHOLE_NUMBER = /^-?\d+$/;

/** A keystroke's text that is written at once: a whole number within the bounds. */
export function typedWholeNumber(text: string, bounds: SliderBounds): number | undefined {
  const trimmed = text.trim();
  if (!WHOLE_NUMBER.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) && value >= bounds.min && value <= bounds.max ? value : undefined;
}

/** Character widths of the number field: the longer of the two bounds written out. */
export function numberFieldChars(bounds: SliderBounds): number {
  return Math.max(printSliderNumber(bounds.min, bounds.step).length, printSliderNumber(bounds.max, bounds.step).length);
}
