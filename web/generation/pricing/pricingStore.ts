// The service's price entries, refreshed while the studio is open. A failed
// refresh keeps what was loaded before, so prices never vanish because the
// service hiccuped; only `error` tells.

import { create } from "zustand";

import { apiRequest } from "../../shell";
import type { PriceEntry } from "./types";

export const PRICING_PATH = "/pricing?productCode=studio&includeFallbacks=true";
export const PRICING_REFRESH_FAILED = "Failed to refresh node pricing";
export const PRICING_NOT_A_LIST = "Pricing reply is not a list.";

/** The service's price list, as it answers it. */
export function fetchPricing(): Promise<unknown> {
  return apiRequest<unknown>(PRICING_PATH);
}

export interface PricingState {
  /** The server's price entries; empty until they are loaded. */
  readonly entries: readonly PriceEntry[];
  readonly error: string | null;
  readonly isRefreshing: boolean;
  /** Milliseconds since 1970 of the last successful load. */
  readonly loadedAt: number | null;
  /** Loads the entries again; a call while one runs returns at once. */
  refresh(): Promise<void>;
}

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "string" && error !== "") return error;
  return PRICING_REFRESH_FAILED;
}

export const usePricingStore = create<PricingState>()((set, get) => ({
  entries: [],
  error: null,
  isRefreshing: false,
  loadedAt: null,
  async refresh() {
    if (get().isRefreshing) return;
    set({ error: null, isRefreshing: true });
    try {
      const reply = await fetchPricing();
      if (!Array.isArray(reply)) {
        // An answer of another shape cannot refine anything: the built-in
        // table is in force until a list arrives.
        set({ entries: [], error: PRICING_NOT_A_LIST, isRefreshing: false });
        return;
      }
      set({ entries: reply as PriceEntry[], error: null, isRefreshing: false, loadedAt: Date.now() });
    } catch (error) {
      console.warn("[nodePricing] Failed to refresh node pricing", error);
      set({ error: messageOf(error), isRefreshing: false });
    }
  },
}));

/** What the studio shell drives: the store's refresh. */
export const pricingService = { refresh: () => usePricingStore.getState().refresh() };
