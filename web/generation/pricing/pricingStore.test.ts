import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { storeAuthTokens } from "../../shell";
import { DEMO_EMAIL, useFakeCloud } from "../../shell/api/testing/fakeCloud";
import { getNodeDefinition, getNodeVariant } from "../catalogue";
import { nodePriceRange } from "./prices";
import { PRICING_NOT_A_LIST, pricingService, usePricingStore } from "./pricingStore";
import type { PriceEntry } from "./types";

const cloud = useFakeCloud();
const PRICING = "/pricing";

const seedanceRange = (entries: readonly PriceEntry[]) => {
  const definition = getNodeDefinition("zuvi.video.seedance");
  return nodePriceRange(definition, getNodeVariant("zuvi.video.seedance", "seedance.2_0.standard"), entries);
};

describe("the pricing store against the service", () => {
  let warn: ReturnType<typeof vi.spyOn>;

  beforeEach(async () => {
    usePricingStore.setState({ entries: [], error: null, isRefreshing: false, loadedAt: null });
    const { jwt, refreshToken } = await cloud.signIn();
    storeAuthTokens({ email: DEMO_EMAIL, jwt, refreshToken });
    warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });

  afterEach(() => {
    warn.mockRestore();
  });

  it("loads the entries with the studio's query and the bearer token", async () => {
    const before = Date.now();
    await pricingService.refresh();
    const state = usePricingStore.getState();
    expect(state).toMatchObject({ error: null, isRefreshing: false });
    expect(state.entries).toContainEqual({ workflowName: "seedance.2_0.standard", resolution: "720p", cost: 4 });
    expect(state.loadedAt).toBeGreaterThanOrEqual(before);
    const [call, ...more] = await cloud.control.requests({ path: PRICING });
    expect(more).toEqual([]);
    expect(call).toMatchObject({ method: "GET", query: "?productCode=studio&includeFallbacks=true" });
    expect(call?.headers.authorization).toMatch(/^Bearer fake-jwt-/);
  });

  it("sends one request for refreshes that overlap", async () => {
    await cloud.control.setKnobs({ delays: { [PRICING]: 300 } });
    const first = usePricingStore.getState().refresh();
    expect(usePricingStore.getState().isRefreshing).toBe(true);
    await usePricingStore.getState().refresh();
    expect(usePricingStore.getState().isRefreshing).toBe(true);
    await first;
    expect(usePricingStore.getState().isRefreshing).toBe(false);
    expect(await cloud.control.requests({ path: PRICING })).toHaveLength(1);
  });

  it("keeps the previous entries when a refresh fails, and says why", async () => {
    await cloud.control.setKnobs({ pricing: [{ workflowName: "seedance.2_0.standard", resolution: "4k", cost: 20 }] });
    await pricingService.refresh();
    const loaded = usePricingStore.getState();
    expect(seedanceRange(loaded.entries)).toEqual({ min: 8, max: 300 });

    await cloud.control.setKnobs({ faults: [{ path: PRICING, times: 1, reply: { status: 502, json: { error: "upstream down" } } }] });
    await pricingService.refresh();
    expect(usePricingStore.getState()).toMatchObject({ entries: loaded.entries, error: "upstream down", isRefreshing: false, loadedAt: loaded.loadedAt });
    expect(warn).toHaveBeenCalledWith("[nodePricing] Failed to refresh node pricing", expect.objectContaining({ status: 502 }));

    await pricingService.refresh();
    expect(usePricingStore.getState().error).toBeNull();
  });

  it("uses the built-in prices when the reply is not a list", async () => {
    await cloud.control.setKnobs({ pricing: [{ workflowName: "seedance.2_0.standard", resolution: "4k", cost: 20 }] });
    await pricingService.refresh();
    await cloud.control.setKnobs({ pricing: { entries: [{ workflowName: "seedance.2_0.standard", resolution: "4k", cost: 99 }] } });
    await pricingService.refresh();
    const state = usePricingStore.getState();
    expect(state).toMatchObject({ entries: [], error: PRICING_NOT_A_LIST, isRefreshing: false });
    expect(seedanceRange(state.entries)).toEqual({ min: 8, max: 240 });
  });
});
