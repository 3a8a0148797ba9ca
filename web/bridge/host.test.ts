import { describe, expect, it } from "vitest";
import { installHostMock } from "../test/hostMock";
import {
  closeWindow,
  hostConfig,
  isDesktopApp,
  isWindowMaximized,
  minimizeWindow,
  onWindowCloseRequested,
  onWindowResized,
  reloadAfterCrash,
  resolveDirectory,
  toggleMaximizeWindow,
} from "./host";

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i += 1) {
    await Promise.resolve();
  }
}

describe("host bridge", () => {
  it("tests for the shell on every call", () => {
    expect(isDesktopApp()).toBe(false);
    expect(hostConfig()).toBeNull();
    const host = installHostMock({ config: { apiBase: "http://127.0.0.1:5/api" } });
    expect(isDesktopApp()).toBe(true);
    expect(hostConfig()?.apiBase).toBe("http://127.0.0.1:5/api");
    host.uninstall();
    expect(isDesktopApp()).toBe(false);
  });

  it("reads what the window stopped of the page before a reload, a count at a time", () => {
    expect(reloadAfterCrash()).toBeNull();
    const base = { apiBase: "", webBase: "", version: "", testBuild: false };
    expect(reloadAfterCrash({ ...base, reloadedAfterCrash: false, stoppedWork: { mediaDownloads: 2 } })).toBeNull();
    expect(
      reloadAfterCrash({
        ...base,
        reloadedAfterCrash: true,
        stoppedWork: { timelineExports: 1, mediaDownloads: 2, ffmpegDownloads: -1, updateDownloads: "1" },
      }),
    ).toEqual({ timelineExports: 1, mediaDownloads: 2, ffmpegDownloads: 0, updateDownloads: 0 });
    // A shell that names nothing stopped still says it reloaded.
    expect(reloadAfterCrash({ ...base, reloadedAfterCrash: true })).toEqual({
      timelineExports: 0,
      mediaDownloads: 0,
      ffmpegDownloads: 0,
      updateDownloads: 0,
    });
    const host = installHostMock({ config: { reloadedAfterCrash: true, stoppedWork: { timelineExports: 1 } } });
    expect(reloadAfterCrash()?.timelineExports).toBe(1);
    host.uninstall();
  });

  it("names the shell's window operations", async () => {
    const host = installHostMock({ strict: true });
    host.reply("plugin:window|minimize", null);
    host.reply("plugin:window|toggle_maximize", null);
    host.reply("plugin:window|close", null);
    host.replyOnce("plugin:window|is_maximized", true);
    host.replyOnce("plugin:window|is_maximized", "yes");
    await minimizeWindow();
    await toggleMaximizeWindow();
    await closeWindow();
    await expect(isWindowMaximized()).resolves.toBe(true);
    await expect(isWindowMaximized()).resolves.toBe(false);
    expect(host.calls.map((call) => call.command)).toEqual([
      "plugin:window|minimize",
      "plugin:window|toggle_maximize",
      "plugin:window|close",
      "plugin:window|is_maximized",
      "plugin:window|is_maximized",
    ]);
  });

  it("resolves known folders and refuses a reply that is no path", async () => {
    const host = installHostMock();
    host.replyOnce("plugin:path|resolve_directory", "/home/me/Documents");
    await expect(resolveDirectory("document")).resolves.toBe("/home/me/Documents");
    expect(host.lastCall("plugin:path|resolve_directory").wire).toStrictEqual({ directory: "document" });
    host.replyOnce("plugin:path|resolve_directory", null);
    await expect(resolveDirectory("cache")).rejects.toThrow("The shell gave no cache folder.");
  });

  it("follows resizes until unsubscribed", async () => {
    const host = installHostMock();
    let resizes = 0;
    const stop = await onWindowResized(() => {
      resizes += 1;
    });
    host.emit("window:resized", { width: 1440, height: 960 });
    stop();
    host.emit("window:resized", { width: 1000, height: 700 });
    expect(resizes).toBe(1);
    expect(host.listenerCount("window:resized")).toBe(0);
  });
});

describe("window close requests", () => {
  it("destroys the window after the handler unless it prevents the close", async () => {
    const host = installHostMock();
    const order: string[] = [];
    host.reply("plugin:window|destroy", () => {
      order.push("destroy");
      return null;
    });
    await onWindowCloseRequested(async () => {
      await settle();
      order.push("handler");
    });
    host.emit("window:close-requested");
    await settle();
    await settle();
    expect(order).toEqual(["handler", "destroy"]);
  });

  it.each([
    { payload: { keys: 7 }, keysHanded: 7 },
    { payload: { keys: 0 }, keysHanded: 0 },
    { payload: null, keysHanded: 0 },
    { payload: { keys: -2 }, keysHanded: 0 },
    { payload: { keys: 2.5 }, keysHanded: 0 },
    { payload: { keys: "7" }, keysHanded: 0 },
  ])("reads the keys the window had handed the page from the request $payload", async ({ payload, keysHanded }) => {
    const host = installHostMock();
    const handed: number[] = [];
    await onWindowCloseRequested((request) => {
      request.preventDefault();
      handed.push(request.keysHanded);
    });
    host.emit("window:close-requested", payload);
    await settle();
    expect(handed).toEqual([keysHanded]);
  });

  it("keeps the window open when the handler prevents the close or fails", async () => {
    const host = installHostMock();
    const stop = await onWindowCloseRequested((request) => {
      request.preventDefault();
    });
    host.emit("window:close-requested");
    await settle();
    stop();
    const errors: unknown[] = [];
    const originalError = console.error;
    console.error = (...args: unknown[]) => errors.push(args);
    try {
      await onWindowCloseRequested(() => {
        throw new Error("flush failed");
      });
      host.emit("window:close-requested");
      await settle();
    } finally {
      console.error = originalError;
    }
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
    expect(errors).toHaveLength(1);
  });
});
