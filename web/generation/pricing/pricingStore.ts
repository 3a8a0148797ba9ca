import { create } from "zustand";

import type { PriceEntry } from "./types";

export interface PricingState {
  /** The server's price entries; empty until they are loaded. */
  readonly entries: readonly PriceEntry[];
}

export const usePricingStore = create<PricingState>()(() => ({ entries: [] }));
