// The interface scale: a factor from 0.8 to 1.5 in hundredths that the style
// sheet multiplies text and a few control sizes by. The page itself is never
// zoomed.

export const UI_SCALE_KEY = "zuvi-studio.uiScale";
export const UI_SCALE_PROPERTY = "--studio-ui-scale";
export const MIN_UI_SCALE = 0.8;
export const MAX_UI_SCALE = 1.5;
export const DEFAULT_UI_SCALE = 1;
export const UI_SCALE_STEP = 0.05;

/** Nearest hundredth (halves upward), then kept within range; anything not finite gives 1. */
export function clampUiScale(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return DEFAULT_UI_SCALE;
  // Twelve significant digits first, so that 0.845 (stored as 0.84499...) counts as a half.
  const hundredths = Math.floor(Number((value * 100).toPrecision(12)) + 0.5);
  return Math.min(MAX_UI_SCALE, Math.max(MIN_UI_SCALE, hundredths / 100));
}

export function formatUiScale(value: number): string {
  return `${Math.round(value * 100)}%`;
}

/** The shortest decimal form, as stored and as set on the document root. */
export function uiScaleText(value: number): string {
  return String(value);
}

/** The scale read from browser storage: absent or empty gives 1, text that is no number gives 1. */
export function readStoredUiScale(): number {
  let text: string | null = null;
  try {
    text = window.localStorage.getItem(UI_SCALE_KEY);
  } catch {
    return DEFAULT_UI_SCALE;
  }
  if (text === null || text.trim() === "") return DEFAULT_UI_SCALE;
  return clampUiScale(Number(text));
}

/** Sets the property on the document root and remembers the value. */
export function applyUiScale(value: number): void {
  const text = uiScaleText(value);
  document.documentElement.style.setProperty(UI_SCALE_PROPERTY, text);
  try {
    window.localStorage.setItem(UI_SCALE_KEY, text);
  } catch {
    // The scale holds for this run even when it cannot be remembered.
  }
}
