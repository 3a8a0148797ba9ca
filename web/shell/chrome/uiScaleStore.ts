import { create } from "zustand";

import { applyUiScale, clampUiScale, readStoredUiScale } from "./uiScale";

export interface UiScaleState {
  uiScale: number;
  /** Adds a signed step (the buttons and the wheel use ±0.05). */
  changeUiScale: (step: number) => void;
  /** Reads the stored scale again and applies it, as at start. */
  load: () => void;
}

function loadScale(): number {
  const scale = readStoredUiScale();
  applyUiScale(scale);
  return scale;
}

export const useUiScaleStore = create<UiScaleState>()((set, get) => ({
  uiScale: typeof window === "undefined" ? 1 : loadScale(),
  changeUiScale: (step) => {
    const next = clampUiScale(get().uiScale + step);
    applyUiScale(next);
    set({ uiScale: next });
  },
  load: () => set({ uiScale: loadScale() }),
}));
