import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { collectSessionAssets } from "../../session";
import { deferred } from "../../test/deferred";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { emptyLiveList } from "./liveList";
import { CLOSE_KEYS_WAIT_MS, CLOSE_WRITE_WAIT_MS, useWorkspaceAutosave, type PreCloseFlush, type SessionGetter } from "./useWorkspaceAutosave";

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

  const plainSession = () => collectSessionAssets([{ id: "w", title: "W", graph: null }], "w", []);

  async function mounted(flushBeforeClose: PreCloseFlush, closeAnyway = vi.fn(async () => false), getSession: SessionGetter = plainSession) {
    const onError = vi.fn();
    const workspace = { subscribeWorkspaceChanges: () => () => undefined };
    const outputs = emptyLiveList<never>();
    renderHook(() => useWorkspaceAutosave(true, getSession, onError, workspace, outputs, closeAnyway, flushBeforeClose));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(host.listenerCount("window:close-requested")).toBe(1);
    return { onError, closeAnyway };
  }

  /** The window's close request, with the number of keys it had handed the page. */
  const requestClose = (keys = 0) => act(() => host.emit("window:close-requested", { keys }));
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
    // The other writes changed nothing of the session: it is not written again.
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
  });

  /**
   * A session whose one text output carries the mark of an edit not yet on
   * its file until the other writes write it, as the text writes do.
   */
  function markedUntilWritten(othersTakeMs: number) {
    let marked = true;
    const graph = { nodes: [{ id: "n", run: { outputAssetIds: ["t"] } }] };
    const getSession = () =>
      collectSessionAssets([{ id: "w", title: "W", graph }], "w", [{ id: "t", kind: "text", name: "t.txt", ...(marked ? { editUnwritten: true } : {}) }]);
    const flushBeforeClose = () =>
      new Promise<void>((resolve) =>
        setTimeout(() => {
          marked = false;
          resolve();
        }, othersTakeMs),
      );
    const sessionMarks = () =>
      host.callsOf("write_workspace_session").map((call) => (JSON.parse(String(call.wire?.content)) as { assets: { editUnwritten?: boolean }[] }).assets[0]?.editUnwritten ?? false);
    return { getSession, flushBeforeClose, sessionMarks };
  }

  it("writes the session once more when the other writes have ended, and closes after that write", async () => {
    const { getSession, flushBeforeClose, sessionMarks } = markedUntilWritten(3000);
    await mounted(flushBeforeClose, undefined, getSession);
    const lastWrite = deferred<null>();
    host.replyOnce("write_workspace_session", null);
    host.replyOnce("write_workspace_session", () => lastWrite.promise);
    requestClose();
    await later(3000);
    // The session as the close found it, then as the other writes left it.
    expect(sessionMarks()).toEqual([true, false]);
    expect(destroyed()).toBe(0);
    await act(async () => lastWrite.resolve(null));
    await later(0);
    expect(destroyed()).toBe(1);
  });

  it("bounds the whole close, the session's last write included, by one wait from the request", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { getSession, flushBeforeClose, sessionMarks } = markedUntilWritten(6000);
    await mounted(flushBeforeClose, undefined, getSession);
    host.replyOnce("write_workspace_session", null);
    host.replyOnce("write_workspace_session", () => new Promise(() => undefined));
    requestClose();
    await later(CLOSE_WRITE_WAIT_MS - 1);
    expect(sessionMarks()).toEqual([true, false]);
    expect(destroyed()).toBe(0);
    await later(1);
    expect(destroyed()).toBe(1);
    expect(error).toHaveBeenCalledWith(
      "[WorkspaceSession] The session write after the writes before closing did not finish within 10 s; the window closes without it",
    );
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
    // The session was written: only the writes that never ended are named.
    expect(error).toHaveBeenCalledTimes(1);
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

// The keys typed before the close that are still on their way to the page:
// the close's writes start once they are in, with what they typed.
describe("useWorkspaceAutosave's close after keys on their way", () => {
  let host: HostMock;
  let typed: string;
  const destroyed = () => host.callsOf("plugin:window|destroy").length;
  const titleOnDisk = () => {
    const call = host.callsOf("write_workspace_session").at(-1);
    return call === undefined ? null : (JSON.parse(String(call.wire?.content)) as { workflows: { title: string }[] }).workflows[0]?.title;
  };

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    host = installHostMock();
    typed = "";
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function mounted(flushBeforeClose: PreCloseFlush, closeAnyway = vi.fn(async () => false)) {
    const getSession = () => collectSessionAssets([{ id: "w", title: typed, graph: null }], "w", []);
    const workspace = { subscribeWorkspaceChanges: () => () => undefined };
    renderHook(() => useWorkspaceAutosave(true, getSession, vi.fn(), workspace, emptyLiveList<never>(), closeAnyway, flushBeforeClose));
    await act(() => vi.advanceTimersByTimeAsync(0));
  }

  /** A key reaching the page: its keydown, then in the same task the text it types. */
  const key = (text: string) =>
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: text }));
      typed += text;
    });
  const requestClose = (keys: number) => act(() => host.emit("window:close-requested", { keys }));
  const later = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("starts its writes once the page has had every key the window handed it before the request", async () => {
    const flushBeforeClose = vi.fn(async () => undefined);
    await mounted(flushBeforeClose);
    key("T");
    requestClose(3);
    await later(1000);
    key("h");
    await later(1000);
    expect(flushBeforeClose).not.toHaveBeenCalled();
    expect(destroyed()).toBe(0);
    key("e");
    await later(0);
    expect(flushBeforeClose).toHaveBeenCalledTimes(1);
    expect(titleOnDisk()).toBe("The");
    expect(destroyed()).toBe(1);
  });

  it("writes without the keys that have not come by the first half of its bound, and says so", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const flushBeforeClose = vi.fn(async () => undefined);
    await mounted(flushBeforeClose);
    key("T");
    requestClose(3);
    await later(CLOSE_KEYS_WAIT_MS - 1);
    expect(flushBeforeClose).not.toHaveBeenCalled();
    await later(1);
    expect(error).toHaveBeenCalledWith(
      "[WorkspaceSession] 2 of the keys typed before the close did not reach the page within 5 s; the window's writes go without them",
    );
    expect(flushBeforeClose).toHaveBeenCalledTimes(1);
    expect(titleOnDisk()).toBe("T");
    expect(destroyed()).toBe(1);
  });

  it("closes the close's bound after the request though the keys took part of it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await mounted(() => new Promise(() => undefined));
    requestClose(1);
    await later(3000);
    key("T");
    await later(CLOSE_WRITE_WAIT_MS - 3000 - 1);
    expect(destroyed()).toBe(0);
    await later(1);
    expect(destroyed()).toBe(1);
  });

  it("does not wait again, at the next close, for a key that never came to a close the user kept open", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const flushBeforeClose = vi.fn().mockRejectedValueOnce(new Error("No space left on device")).mockResolvedValue(undefined);
    const closeAnyway = vi.fn(async () => false);
    await mounted(flushBeforeClose, closeAnyway);
    requestClose(1);
    await later(CLOSE_KEYS_WAIT_MS);
    expect(closeAnyway).toHaveBeenCalledTimes(1);
    expect(destroyed()).toBe(0);
    requestClose(1);
    await later(0);
    expect(flushBeforeClose).toHaveBeenCalledTimes(2);
    expect(destroyed()).toBe(1);
  });
});
