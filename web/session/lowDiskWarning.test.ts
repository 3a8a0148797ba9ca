import { afterEach, describe, expect, it, vi } from "vitest";

import type { StorageSpace } from "../bridge/types";
import { installHostMock, type HostMock } from "../test/hostMock";
import { createLowDiskWarnings, isDiskSpaceLowError } from "./lowDiskWarning";

const GIB = 1_073_741_824;
const ADVICE = "Studio needs at least 1 GB free. Free up space, or move the folder to another disk in Settings › Storage.";

function space(workflow: [string, number | null, boolean], cache: [string, number | null, boolean]): StorageSpace {
  const disk = ([name, freeBytes, low]: [string, number | null, boolean]) => ({ disk: name, freeBytes, low });
  return { workflow: disk(workflow), cache: disk(cache) };
}

/** Dialogs that stay open until the test closes them, as a person would. */
function holdDialogs(host: HostMock) {
  const open: (() => void)[] = [];
  host.reply("plugin:dialog|message", () => new Promise<string>((close) => open.push(() => close("Ok"))));
  return {
    shown: () => host.callsOf("plugin:dialog|message").map((call) => call.wire),
    closeAll: () => open.splice(0).forEach((close) => close()),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => vi.restoreAllMocks());

describe("warnIfLowDisk", () => {
  it("shows one dialog with the workflow line, the cache line, a blank line and the advice", async () => {
    const host = installHostMock();
    host.reply("storage_space", space(["D:", GIB / 2, true], ["/", 12_345_678, true]));
    const warnings = createLowDiskWarnings(() => "/flows/Trip/Trip.zvw");
    await warnings.warnIfLowDisk();

    expect(host.lastCall("storage_space").wire).toEqual({ workflowPath: "/flows/Trip/Trip.zvw" });
    expect(host.callsOf("plugin:dialog|message").map((call) => call.wire)).toEqual([
      {
        title: "Low Disk Space",
        kind: "warning",
        buttons: [],
        message:
          "D: has 0.50 GB left: nodes cannot run, and cloud media cannot be downloaded into the workflow.\n" +
          "/ has 0.01 GB left: cloud media is not kept in the cache.\n\n" +
          ADVICE,
      },
    ]);
  });

  it.each([
    ["only the cache disk", space(["/", 5 * GIB, false], ["/mnt/cache", null, true]), "/mnt/cache has 0.00 GB left: cloud media is not kept in the cache."],
    ["only the workflow disk", space(["/home", 0, true], ["/", null, false]), "/home has 0.00 GB left: nodes cannot run, and cloud media cannot be downloaded into the workflow."],
  ])("names %s when only it is low", async (_label, reply, line) => {
    const host = installHostMock();
    host.reply("storage_space", reply);
    await createLowDiskWarnings(() => null).warnIfLowDisk();
    expect(host.lastCall("storage_space").wire).toEqual({ workflowPath: null });
    expect(host.lastCall("plugin:dialog|message").wire?.message).toBe(`${line}\n\n${ADVICE}`);
  });

  it("shows nothing when no disk is low, when the answer fails, and outside the desktop app", async () => {
    const host = installHostMock();
    host.reply("storage_space", space(["/", GIB, false], ["/", null, false]));
    await createLowDiskWarnings(() => null).warnIfLowDisk();
    host.fail("storage_space", "Failed to resolve documents directory: no home");
    await createLowDiskWarnings(() => null).warnIfLowDisk();
    expect(host.callsOf("plugin:dialog|message")).toEqual([]);

    host.uninstall();
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    await createLowDiskWarnings(() => null).warnIfLowDisk();
    expect(alert).not.toHaveBeenCalled();
  });

  it("joins the dialog that is open instead of opening another, and settles when it closes", async () => {
    const host = installHostMock();
    const dialogs = holdDialogs(host);
    host.reply("storage_space", space(["/", 1, true], ["/", 1, true]));
    const warnings = createLowDiskWarnings(() => null);

    let firstDone = false;
    let secondDone = false;
    const first = warnings.warnIfLowDisk().then(() => (firstDone = true));
    await flush();
    const second = warnings.warnIfLowDisk().then(() => (secondDone = true));
    await flush();
    expect(dialogs.shown()).toHaveLength(1);
    expect([firstDone, secondDone]).toEqual([false, false]);

    dialogs.closeAll();
    await Promise.all([first, second]);
    // Closed means closed: the next request opens a dialog again.
    const third = warnings.warnIfLowDisk();
    await flush();
    expect(dialogs.shown()).toHaveLength(2);
    dialogs.closeAll();
    await third;
  });
});

describe("failures of downloads", () => {
  it("warns once per page life for failed cache downloads and ignores other errors", async () => {
    const host = installHostMock();
    host.reply("storage_space", space(["/", 1, true], ["/", 1, true]));
    const warnings = createLowDiskWarnings(() => null);
    warnings.reportDiskSpaceLow(new Error("Network unreachable"));
    warnings.reportDiskSpaceLow("DISK_SPACE_LOW: /");
    await flush();
    warnings.reportDiskSpaceLow(new Error("DISK_SPACE_LOW: /"));
    await flush();
    expect(host.callsOf("plugin:dialog|message")).toHaveLength(1);
    expect(host.callsOf("storage_space")).toHaveLength(1);
  });

  it("refuses a download on a low disk each time, warning every time, and passes other errors on", async () => {
    const host = installHostMock();
    host.reply("storage_space", space(["/", 1, true], ["/", 1, true]));
    const warnings = createLowDiskWarnings(() => null);
    for (let attempt = 0; attempt < 2; attempt += 1) {
      expect(() => warnings.refuseDownloadOnLowDisk("DISK_SPACE_LOW: /home")).toThrow(
        new Error("Not downloaded: the disk has less than 1 GB free."),
      );
      await flush();
    }
    expect(host.callsOf("storage_space")).toHaveLength(2);
    expect(host.callsOf("plugin:dialog|message")).toHaveLength(2);

    const other = new Error("HTTP 500");
    expect(() => warnings.refuseDownloadOnLowDisk(other)).toThrow(other);
    expect(() => warnings.refuseDownloadOnLowDisk("plain text")).toThrow("plain text");
  });
});

describe("isDiskSpaceLowError", () => {
  it.each([
    ["DISK_SPACE_LOW: /", true],
    ["DISK_SPACE_LOW: D:", true],
    ["DISK_SPACE_LOW", true],
    ["DISK_SPACE_LOW:", true],
    ["DISK_SPACE_LOW /x", true],
    ["DISK_SPACE_LOWX", false],
    ["DISK_SPACE_LOW_", false],
    ["DISK_SPACE_LOW9", false],
    [" DISK_SPACE_LOW: /", false],
    ["disk_space_low: /", false],
    ["", false],
  ])("%j is %s", (text, expected) => {
    expect(isDiskSpaceLowError(text)).toBe(expected);
  });

  it("reads an Error by its message and anything else as text", () => {
    expect(isDiskSpaceLowError(new Error("DISK_SPACE_LOW: /"))).toBe(true);
    expect(isDiskSpaceLowError(new Error("Failed: DISK_SPACE_LOW"))).toBe(false);
    expect(isDiskSpaceLowError({ toString: () => "DISK_SPACE_LOW: /" })).toBe(true);
    expect(isDiskSpaceLowError(null)).toBe(false);
  });
});

describe("isWorkflowDiskLow", () => {
  it("answers the workflow disk's flag for the given path, and false when nothing is known", async () => {
    const host = installHostMock();
    const warnings = createLowDiskWarnings(() => "/other.zvw");
    host.replyOnce("storage_space", space(["/", 1, true], ["/", 5 * GIB, false]));
    await expect(warnings.isWorkflowDiskLow("/flows/A/A.zvw")).resolves.toBe(true);
    expect(host.lastCall("storage_space").wire).toEqual({ workflowPath: "/flows/A/A.zvw" });
    host.replyOnce("storage_space", space(["/", 5 * GIB, false], ["/", 1, true]));
    await expect(warnings.isWorkflowDiskLow(null)).resolves.toBe(false);
    host.failOnce("storage_space", "broken");
    await expect(warnings.isWorkflowDiskLow(null)).resolves.toBe(false);
    host.uninstall();
    await expect(warnings.isWorkflowDiskLow(null)).resolves.toBe(false);
    expect(host.callsOf("plugin:dialog|message")).toEqual([]);
  });
});
