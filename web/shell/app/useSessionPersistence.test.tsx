import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { deferred } from "../../test/deferred";
import { installHostMock } from "../../test/hostMock";
import { defaultStudioServices, shellWorkspaceSession } from "./defaultStudioServices";
import type { StudioServices } from "./studioServices";
import { useSessionPersistence } from "./useSessionPersistence";

/** Lets replies and the steps after them run, a few rounds deep. */
async function settle(): Promise<void> {
  for (let round = 0; round < 10; round += 1) await act(async () => undefined);
}

describe("the window's close", () => {
  it("writes the layout's waiting edits and waits for the workspace's pending writes before the window goes", async () => {
    const host = installHostMock();
    const pending = deferred<void>();
    const flushPendingWrites = vi.fn(() => pending.promise);
    const flushLayout = vi.fn();
    const services: StudioServices = { ...defaultStudioServices(), session: { ...shellWorkspaceSession(), flushPendingWrites } };
    renderHook(() => useSessionPersistence(true, services, flushLayout));
    await settle();
    expect(host.listenerCount("window:close-requested")).toBe(1);
    expect([flushLayout, flushPendingWrites].map((flush) => flush.mock.calls.length)).toEqual([0, 0]);

    host.emit("window:close-requested");
    await settle();
    expect(flushLayout).toHaveBeenCalledTimes(1);
    expect(flushPendingWrites).toHaveBeenCalledTimes(1);
    // The session is written, but an edited text is still on its way: the window stays.
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);

    await act(async () => pending.resolve());
    await settle();
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(1);
  });
});
