import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { collectSessionAssets } from "../../session";
import { deferred } from "../../test/deferred";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { emptyLiveList } from "./liveList";
import { CLOSE_WRITE_WAIT_MS, useWorkspaceAutosave, type PreCloseFlush } from "./useWorkspaceAutosave";

// The writes a close waits for beside the session's: the window goes once
// both have ended, or the bound after the request when either never does.
describe("useWorkspaceAutosave's close with other writes", () => {
  let host: HostMock;
  const destroyed = () => host.callsOf("plugin:window|destroy").length;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    host = installHostMock();
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function mounted(flushBeforeClose: PreCloseFlush, closeAnyway = vi.fn(async () => false)) {
    const onError = vi.fn();
    const getSession = () => collectSessionAssets([{ id: "w", title: "W", graph: null }], "w", []);
    const workspace = { subscribeWorkspaceChanges: () => () => undefined };
    const outputs = emptyLiveList<never>();
    renderHook(() => useWorkspaceAutosave(true, getSession, onError, workspace, outputs, closeAnyway, flushBeforeClose));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(host.listenerCount("window:close-requested")).toBe(1);
    return { onError, closeAnyway };
  }

  const requestClose = () => act(() => host.emit("window:close-requested"));
  const later = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("closes once the other writes have ended", async () => {
    const others = deferred<void>();
    const flushBeforeClose = vi.fn(() => others.promise);
    await mounted(flushBeforeClose);
    requestClose();
    await later(CLOSE_WRITE_WAIT_MS - 1);
    expect(flushBeforeClose).toHaveBeenCalledTimes(1);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    expect(destroyed()).toBe(0);
    others.resolve();
    await later(0);
    expect(destroyed()).toBe(1);
  });

  it("closes the bound after the request when the other writes never end, and says so in the log", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await mounted(() => new Promise(() => undefined));
    requestClose();
    await later(CLOSE_WRITE_WAIT_MS - 1);
    expect(destroyed()).toBe(0);
    await later(1);
    expect(destroyed()).toBe(1);
    expect(error).toHaveBeenCalledWith("[WorkspaceSession] The writes before closing did not finish within 10 s; the window closes without them");
    expect(error).not.toHaveBeenCalledWith(expect.stringContaining("The last session write"));
  });

  it("asks whether to close anyway when the other writes fail, and keeps the window on no", async () => {
    const failure = new Error("Permission denied (os error 13)");
    const { onError, closeAnyway } = await mounted(() => Promise.reject(failure));
    requestClose();
    await later(0);
    expect(onError).toHaveBeenCalledWith(failure);
    expect(closeAnyway).toHaveBeenCalledWith(failure);
    await later(CLOSE_WRITE_WAIT_MS);
    expect(destroyed()).toBe(0);
  });
});
