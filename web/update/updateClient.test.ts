import { describe, expect, it, vi } from "vitest";

import { useSettingsStore } from "../shell";
import { deferred } from "../test/deferred";
import { installHostMock } from "../test/hostMock";
import { UPDATE_CLIENT_ID_KEY } from "./clientId";
import { checkForUpdate, downloadPercentage, installStudioUpdate } from "./updateClient";

const OFFER = { rid: 7, available: true, currentVersion: "0.1.70", version: "0.1.71", date: "2026-12-01T00:00:00Z", body: "Fixes", rawJson: { version: "0.1.71" } };

/** The header pairs each check sent, in order. */
function sentHeaders(host: ReturnType<typeof installHostMock>): string[][][] {
  return host.callsOf("plugin:updater|check").map((call) => call.wire?.headers as string[][]);
}

describe("checkForUpdate", () => {
  it("answers unsupported outside the desktop application, without asking anyone", async () => {
    expect(await checkForUpdate()).toEqual({ status: "unsupported" });
    expect(window.localStorage.getItem(UPDATE_CLIENT_ID_KEY)).toBeNull();
  });

  it("sends the kept client id and the channel of the moment as lower-cased pairs, with the time-out", async () => {
    const host = installHostMock();
    useSettingsStore.getState().setUpdateChannel("beta");
    await checkForUpdate();
    useSettingsStore.getState().setUpdateChannel("public");
    await checkForUpdate();

    const stored = window.localStorage.getItem(UPDATE_CLIENT_ID_KEY);
    expect(stored).toMatch(/^studio-.+/);
    expect(sentHeaders(host)).toEqual([
      [["x-zuvi-client-id", stored], ["x-zuvi-update-channel", "beta"]],
      [["x-zuvi-client-id", stored], ["x-zuvi-update-channel", "public"]],
    ]);
    expect(host.lastCall("plugin:updater|check").wire?.timeout).toBe(15000);
  });

  it("sends a new client id with each check when storage refuses", async () => {
    const host = installHostMock();
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    await checkForUpdate();
    await checkForUpdate();
    const ids = sentHeaders(host).map((pairs) => pairs[0]?.[1]);
    expect(ids).toHaveLength(2);
    expect(ids[0]).toMatch(/^studio-.+/);
    expect(ids[1]).toMatch(/^studio-.+/);
    expect(ids[0]).not.toBe(ids[1]);
  });

  it("answers up to date at the built-in version when nothing newer is offered", async () => {
    installHostMock().reply("plugin:updater|check", null);
    expect(await checkForUpdate()).toEqual({ status: "up-to-date", currentVersion: "0.1.70" });
  });

  it.each([
    ["the service's current version", OFFER, "0.1.70"],
    ["the built-in version when the service names none", { ...OFFER, currentVersion: undefined }, "0.1.70"],
    ["the service's version over the built-in one", { ...OFFER, currentVersion: "0.1.69" }, "0.1.69"],
  ])("offers an update with %s", async (_, answer, currentVersion) => {
    const host = installHostMock();
    host.reply("plugin:updater|check", answer);
    const result = await checkForUpdate();
    expect(result).toMatchObject({ status: "available", currentVersion, version: "0.1.71" });
    if (result.status !== "available") throw new Error("no update");
    expect(result.update).toMatchObject({ rid: 7, version: "0.1.71", date: "2026-12-01T00:00:00Z", body: "Fixes" });

    await (result.update as { close(): Promise<void> }).close();
    expect(host.lastCall("plugin:resources|close").wire).toEqual({ rid: 7 });
  });

  it.each([
    ["the service's error text", () => Promise.reject("Update check failed: timed out after 15000 ms"), "Update check failed: timed out after 15000 ms"],
    ["an answer that is no update", () => "yes", "The updater answered an unreadable update."],
    ["an update without a resource id", () => ({ ...OFFER, rid: "7" }), "The updater answered an unreadable update."],
  ])("rejects with %s", async (_, reply, error) => {
    installHostMock().reply("plugin:updater|check", reply);
    await expect(checkForUpdate()).rejects.toSatisfy((reason) => String(reason).endsWith(error));
  });
});

describe("downloadPercentage", () => {
  it.each([
    [0, null, null],
    [5, 0, null],
    [512, 1024, 50],
    [1, 200, 1],
    [1, 3, 33],
    [1024, 1024, 100],
    [2048, 1024, 100],
  ])("%d of %s bytes is %s", (received, total, percentage) => {
    expect(downloadPercentage(received, total)).toBe(percentage);
  });
});

describe("installStudioUpdate", () => {
  const update = (host: ReturnType<typeof installHostMock>) => {
    host.reply("plugin:updater|check", OFFER);
    return checkForUpdate().then((result) => (result.status === "available" ? result.update : null));
  };

  it("reports progress and the installer, then asks for the restart, then closes the update", async () => {
    const host = installHostMock();
    const install = deferred<null>();
    host.reply("install_studio_update", () => install.promise);
    const found = await update(host);
    const onInstalling = vi.fn();
    const onProgress = vi.fn();
    const done = installStudioUpdate(found, onInstalling, onProgress);
    await vi.waitFor(() => host.lastCall("install_studio_update"));

    const call = host.lastCall("install_studio_update");
    expect(call.wire).toEqual({ updateRid: 7, onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/) });
    const channel = host.channelOf(call, "onEvent");
    channel.push({ event: "progress", receivedBytes: 0, totalBytes: null });
    channel.push({ event: "progress", receivedBytes: 512, totalBytes: 1024 });
    channel.push({ event: "installing" });
    expect(onProgress.mock.calls).toEqual([
      [{ percentage: null, receivedBytes: 0, totalBytes: null }],
      [{ percentage: 50, receivedBytes: 512, totalBytes: 1024 }],
    ]);
    expect(onInstalling).toHaveBeenCalledTimes(1);
    expect(host.callsOf("plugin:process|restart")).toHaveLength(0);

    install.resolve(null);
    await done;
    expect(host.calls.map((c) => c.command).slice(1)).toEqual([
      "install_studio_update",
      "plugin:process|restart",
      "plugin:resources|close",
    ]);
    expect(host.lastCall("plugin:resources|close").wire).toEqual({ rid: 7 });
  });

  it.each([
    ["the install command rejects", "install_studio_update", "The update package signature could not be verified.", false],
    ["the restart is refused", "plugin:process|restart", "Failed to restart the application.", true],
  ])("closes the update and rejects with the text when %s", async (_, failing, text, restarted) => {
    const host = installHostMock();
    const found = await update(host);
    host.fail(failing, text);
    await expect(installStudioUpdate(found)).rejects.toBe(text);
    expect(host.callsOf("plugin:process|restart")).toHaveLength(restarted ? 1 : 0);
    expect(host.callsOf("plugin:resources|close").map((call) => call.wire)).toEqual([{ rid: 7 }]);
  });

  it("ignores the shell's refusal to free the update", async () => {
    const host = installHostMock();
    const found = await update(host);
    host.fail("plugin:resources|close", "Command plugin:resources|close not allowed by ACL");
    await expect(installStudioUpdate(found)).resolves.toBeUndefined();
    expect(host.callsOf("plugin:resources|close")).toHaveLength(1);
  });

  it("refuses what is not a found update, asking the shell nothing", async () => {
    const host = installHostMock();
    await expect(installStudioUpdate({ rid: 7 })).rejects.toThrow("No update to install.");
    expect(host.calls).toEqual([]);
  });
});
