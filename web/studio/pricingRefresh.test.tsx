import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";

import { usePricingStore } from "../generation";
import { storeAuthTokens } from "../shell";
import { DEMO_EMAIL, useFakeCloud } from "../shell/api/testing/fakeCloud";
import { useStudioActivities } from "../shell/app/useStudioActivities";
import { composeStudioServices } from "./composeStudio";

const cloud = useFakeCloud();
const pricingRequests = async () => (await cloud.control.requests({ path: "/pricing", method: "GET" })).length;

describe("the studio's pricing refresh", () => {
  beforeEach(async () => {
    usePricingStore.setState({ entries: [], error: null, isRefreshing: false, loadedAt: null });
    const { jwt, refreshToken } = await cloud.signIn();
    storeAuthTokens({ email: DEMO_EMAIL, jwt, refreshToken });
  });

  it("refreshes the price entries at studio entry and on focus, never twice at once", async () => {
    await cloud.control.setKnobs({ delays: { "/pricing": 400 }, pricing: [{ workflowName: "seedance.2_0.standard", resolution: "4k", cost: 20 }] });
    const { pricing } = composeStudioServices();
    const { unmount } = renderHook(() =>
      useStudioActivities({
        inStudio: true,
        services: { pricing, storage: null, workflow: null },
        activeWorkflowId: "w",
        activeWorkflowPath: null,
        activeWorkflowTitle: "",
        storageSettings: undefined,
        storageSettingsPending: true,
        workerStatus: undefined,
      }),
    );
    expect(usePricingStore.getState().isRefreshing).toBe(true);
    window.dispatchEvent(new Event("focus"));
    await waitFor(() => expect(usePricingStore.getState().loadedAt).not.toBeNull());
    expect(usePricingStore.getState().entries).toEqual([{ workflowName: "seedance.2_0.standard", resolution: "4k", cost: 20 }]);
    expect(await pricingRequests()).toBe(1);

    window.dispatchEvent(new Event("focus"));
    expect(usePricingStore.getState().isRefreshing).toBe(true);
    await waitFor(() => expect(usePricingStore.getState().isRefreshing).toBe(false));
    expect(await pricingRequests()).toBe(2);

    unmount();
    window.dispatchEvent(new Event("focus"));
    expect(usePricingStore.getState().isRefreshing).toBe(false);
  });
});
