import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FfmpegStatus } from "../bridge/types";
import { deferred } from "../test/deferred";
import { installHostMock, type HostMock } from "../test/hostMock";
import { FfmpegSetupHost } from "./FfmpegSetupHost";
import {
  closeFfmpegSetup,
  ensureFfmpegReady,
  openFfmpegSetup,
  refreshFfmpegStatus,
  storeFfmpegStatus,
  useFfmpegSetupStore,
} from "./ffmpegSetupStore";
import { FOUND_ON_PATH, MANAGED_PATH, NOT_SET_UP, OWN_BESIDE_STUDIO, STUDIO_COPY } from "./testing/statuses";

let host: HostMock;

beforeEach(() => {
  host = installHostMock();
  closeFfmpegSetup();
  useFfmpegSetupStore.setState({ setupOpen: false }, true);
});

function dialog(): HTMLElement {
  return screen.getByRole("dialog", { name: "FFmpeg" });
}

function footerButtons(): string[] {
  const footer = dialog().querySelector("footer");
  if (footer === null) throw new Error("the dialog has no footer");
  return within(footer)
    .getAllByRole("button")
    .map((button) => button.textContent ?? "");
}

function button(name: string): HTMLButtonElement {
  return within(dialog()).getByRole("button", { name }) as HTMLButtonElement;
}

function pressEscape() {
  fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
}

/** Opens the dialog over a native side whose FFmpeg is `status`; resolves once the status is shown. */
async function openWith(status: FfmpegStatus) {
  host.reply("ffmpeg_status", status);
  render(<FfmpegSetupHost />);
  act(() => openFfmpegSetup());
  await waitFor(() => expect(useFfmpegSetupStore.getState().status).toEqual(status));
  return dialog();
}

/** A download that answers when the test says so. */
function pendingDownload() {
  const reply = deferred<FfmpegStatus>();
  host.reply("download_ffmpeg", () => reply.promise);
  return reply;
}

function progress(fraction: number) {
  act(() => host.channelOf(host.lastCall("download_ffmpeg")).push(fraction));
}

describe("ensureFfmpegReady", () => {
  it.each([
    ["outside the desktop application", () => host.uninstall()],
    ["when the status call fails", () => host.fail("ffmpeg_status", "FFmpeg task failed: boom")],
  ])("answers true at once %s, with the status unknown", async (_, arrange) => {
    arrange();
    render(<FfmpegSetupHost />);
    await expect(ensureFfmpegReady()).resolves.toBe(true);
    expect(useFfmpegSetupStore.getState()).toEqual({ setupOpen: false, status: null });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("answers true at once while an FFmpeg is in use", async () => {
    host.reply("ffmpeg_status", STUDIO_COPY);
    render(<FfmpegSetupHost />);
    await expect(ensureFfmpegReady()).resolves.toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("opens the dialog without FFmpeg and answers every waiter false on Not Now", async () => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    render(<FfmpegSetupHost />);
    const first = ensureFfmpegReady();
    const second = ensureFfmpegReady();
    await screen.findByRole("dialog", { name: "FFmpeg" });
    fireEvent.click(await screen.findByRole("button", { name: "Not Now" }));
    await expect(first).resolves.toBe(false);
    await expect(second).resolves.toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(host.callsOf("download_ffmpeg")).toHaveLength(0);
  });

  it("closes the dialog by itself after a download and answers every waiter true", async () => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    host.reply("download_ffmpeg", STUDIO_COPY);
    render(<FfmpegSetupHost />);
    const first = ensureFfmpegReady();
    const second = ensureFfmpegReady();
    fireEvent.click(await screen.findByRole("button", { name: "Download (35 MB)" }));
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(useFfmpegSetupStore.getState().status).toEqual(STUDIO_COPY);
  });

  it("keeps a status answered after a refresh began, when the refresh answers later", async () => {
    const stale = deferred<FfmpegStatus>();
    host.reply("ffmpeg_status", () => stale.promise);
    const refresh = refreshFfmpegStatus();
    storeFfmpegStatus(STUDIO_COPY);
    stale.resolve(NOT_SET_UP);
    await refresh;
    expect(useFfmpegSetupStore.getState().status).toEqual(STUDIO_COPY);
  });
});

describe("the idle view", () => {
  it("tells the download's size, offers the download first and finds an FFmpeg on this computer", async () => {
    await openWith(FOUND_ON_PATH);
    expect(dialog().textContent).toContain("Studio downloads it once (35 MB)");
    expect(within(dialog()).getByText("In Use").nextElementSibling?.textContent).toBe("Not set up");
    expect(within(dialog()).getByText("On This Computer").nextElementSibling?.textContent).toBe("/usr/bin/ffmpeg" + "Use This One");
    expect(footerButtons()).toEqual(["Not Now", "Choose ffmpeg…", "Download (35 MB)"]);
    const download = button("Download (35 MB)");
    expect(download.classList.contains("primary")).toBe(true);
    expect(document.activeElement).toBe(download);
    expect(dialog().classList.contains("ffmpeg-setup")).toBe(true);
    expect(dialog().getAttribute("aria-modal")).toBe("true");
  });

  it("shows the user's own FFmpeg beside Studio's copy: no download, a way back to Studio's copy", async () => {
    await openWith(OWN_BESIDE_STUDIO);
    const inUse = within(dialog()).getByText("In Use").nextElementSibling as HTMLElement;
    expect(inUse.textContent).toBe("Your Own7.1/opt/ffmpeg/bin/ffmpeg");
    expect(within(inUse).getByText("/opt/ffmpeg/bin/ffmpeg").title).toBe("/opt/ffmpeg/bin/ffmpeg");
    expect(footerButtons()).toEqual(["Close", "Choose ffmpeg…", "Use Studio's Copy"]);
    expect(document.activeElement).toBe(dialog());

    host.reply("set_ffmpeg_path", STUDIO_COPY);
    fireEvent.click(button("Use Studio's Copy"));
    await waitFor(() => expect(footerButtons()).toEqual(["Close", "Choose ffmpeg…"]));
    expect(host.lastCall("set_ffmpeg_path").wire).toEqual({ path: null });
    expect(inUseText()).toBe(`Studio's Copy8.1.1${MANAGED_PATH}`);
  });

  it("checks and stores the FFmpeg found on this computer, every button waiting meanwhile", async () => {
    await openWith(FOUND_ON_PATH);
    const check = deferred<FfmpegStatus>();
    host.reply("set_ffmpeg_path", () => check.promise);
    fireEvent.click(button("Use This One"));
    expect(host.lastCall("set_ffmpeg_path").wire).toEqual({ path: "/usr/bin/ffmpeg" });
    expect(within(dialog()).getByRole("status").textContent).toBe("Checking this FFmpeg…");
    expect(within(dialog()).getAllByRole("button").every((element) => (element as HTMLButtonElement).disabled)).toBe(true);
    pressEscape();
    expect(screen.queryByRole("dialog")).not.toBeNull();

    const own = { ...OWN_BESIDE_STUDIO, path: "/usr/bin/ffmpeg", downloaded: false };
    await act(async () => check.resolve(own));
    expect(inUseText()).toBe("Your Own7.1/usr/bin/ffmpeg");
    expect(footerButtons()).toEqual(["Close", "Choose ffmpeg…", "Download (35 MB)"]);
    expect(useFfmpegSetupStore.getState()).toEqual({ setupOpen: true, status: own });
  });

  it("checks a picked file, and changes nothing when the picker is cancelled", async () => {
    await openWith(NOT_SET_UP);
    host.answerDialog("open", null);
    fireEvent.click(button("Choose ffmpeg…"));
    await waitFor(() => expect(host.callsOf("plugin:dialog|open")).toHaveLength(1));
    expect(host.lastCall("plugin:dialog|open").wire).toMatchObject({ title: "Choose ffmpeg…", directory: false, multiple: false });
    await act(async () => undefined);
    expect(host.callsOf("set_ffmpeg_path")).toHaveLength(0);

    host.answerDialog("open", "/home/ana/bin/ffmpeg");
    host.reply("set_ffmpeg_path", { ...OWN_BESIDE_STUDIO, path: "/home/ana/bin/ffmpeg" });
    fireEvent.click(button("Choose ffmpeg…"));
    await waitFor(() => expect(host.callsOf("set_ffmpeg_path")).toHaveLength(1));
    expect(host.lastCall("set_ffmpeg_path").wire).toEqual({ path: "/home/ana/bin/ffmpeg" });
  });

  it("closes on Escape and on Close, the waiters getting true while an FFmpeg is in use", async () => {
    await openWith(STUDIO_COPY);
    pressEscape();
    expect(screen.queryByRole("dialog")).toBeNull();

    act(() => openFfmpegSetup());
    fireEvent.click(await screen.findByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

function inUseText(): string {
  return within(dialog()).getByText("In Use").nextElementSibling?.textContent ?? "";
}

describe("downloading", () => {
  it("shows the percentage on a bar that never moves back, then Studio's copy with the dialog still open", async () => {
    await openWith(NOT_SET_UP);
    const download = pendingDownload();
    fireEvent.click(button("Download (35 MB)"));
    expect(footerButtons()).toEqual(["Cancel"]);
    const bar = within(dialog()).getByRole("progressbar");
    expect(bar.getAttribute("aria-valuenow")).toBe("0");

    progress(0.5);
    expect(within(dialog()).getByRole("status").textContent).toBe("Downloading FFmpeg… 50%");
    expect(bar.getAttribute("aria-valuenow")).toBe("50");
    expect((bar.firstElementChild as HTMLElement).style.width).toBe("50%");
    progress(0.3);
    expect(within(dialog()).getByRole("status").textContent).toBe("Downloading FFmpeg… 50%");
    progress(0.125);
    progress(0.994);
    expect(bar.getAttribute("aria-valuenow")).toBe("99");

    await act(async () => download.resolve(STUDIO_COPY));
    expect(inUseText()).toBe(`Studio's Copy8.1.1${MANAGED_PATH}`);
    expect(footerButtons()).toEqual(["Close", "Choose ffmpeg…"]);
    // A report that arrives after the answer changes nothing.
    progress(0.2);
    expect(within(dialog()).queryByRole("progressbar")).toBeNull();
  });

  it("reads Stopping… and stays disabled until the download ends, then shows the idle view without a notice", async () => {
    await openWith(NOT_SET_UP);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const download = pendingDownload();
    fireEvent.click(button("Download (35 MB)"));
    progress(0.4);
    fireEvent.click(button("Cancel"));
    expect(host.callsOf("cancel_ffmpeg_download")).toHaveLength(1);
    await act(async () => undefined);
    expect(footerButtons()).toEqual(["Stopping…"]);
    expect(button("Stopping…").disabled).toBe(true);
    pressEscape();
    expect(screen.queryByRole("dialog")).not.toBeNull();

    await act(async () => download.reject("ffmpeg:download-cancelled"));
    expect(footerButtons()).toEqual(["Not Now", "Choose ffmpeg…", "Download (35 MB)"]);
    expect(within(dialog()).queryByRole("status")).toBeNull();
    expect(errors).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(button("Download (35 MB)"));

    // The stopped download's late reports do not move the next one's bar.
    const stopped = host.lastCall("download_ffmpeg");
    pendingDownload();
    fireEvent.click(button("Download (35 MB)"));
    act(() => host.channelOf(stopped).push(0.9));
    expect(within(dialog()).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("0");
  });

  it("ignores Escape while downloading", async () => {
    await openWith(NOT_SET_UP);
    pendingDownload();
    fireEvent.click(button("Download (35 MB)"));
    pressEscape();
    expect(within(dialog()).getByRole("progressbar")).toBeTruthy();
    expect(useFfmpegSetupStore.getState().setupOpen).toBe(true);
  });
});

describe("failures", () => {
  it.each([
    ["download", "ffmpeg:download-busy", "FFmpeg is already being downloaded."],
    ["download", "ffmpeg:download-corrupt", "The downloaded file was not the one expected. Try again."],
    ["download", "ffmpeg:download-failed Connection reset by peer", "FFmpeg could not be downloaded. Check the connection and try again: what has been downloaded is kept."],
    ["download", "ffmpeg:download-failed", "FFmpeg could not be downloaded. Check the connection and try again: what has been downloaded is kept."],
    ["download", "FFmpeg task failed: x", "FFmpeg could not be downloaded. Check the connection and try again: what has been downloaded is kept."],
    ["download", new Error("ffmpeg:download-corrupt"), "The downloaded file was not the one expected. Try again."],
    ["path", "ffmpeg:not-ffmpeg", "That file is not FFmpeg."],
    ["path", "ffmpeg:not-found", "That file could not be found."],
    ["path", "ffmpeg:unusable", "That FFmpeg cannot do what the timeline needs: it is too old, or was built without H.264 or AAC."],
    ["path", "Failed to write '/home/ana/.config/studio.zuvi.desktop/settings.json': No space left on device (os error 28)", "FFmpeg could not be downloaded. Check the connection and try again: what has been downloaded is kept."],
    ["path", "constructor", "FFmpeg could not be downloaded. Check the connection and try again: what has been downloaded is kept."],
  ] as const)("a %s rejected with %j shows its notice, logs it and keeps the status", async (action, rejection, notice) => {
    await openWith(FOUND_ON_PATH);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.reply(action === "download" ? "download_ffmpeg" : "set_ffmpeg_path", () => Promise.reject(rejection));
    fireEvent.click(button(action === "download" ? "Download (35 MB)" : "Use This One"));
    const shown = await within(dialog()).findByText(notice);
    expect(shown.getAttribute("role")).toBe("status");
    expect(shown.classList.contains("timeline-export-notice")).toBe(true);
    expect(errors).toHaveBeenCalledWith("[FFmpeg] Setup failed", rejection);
    expect(inUseText()).toBe("Not set up");
    expect(useFfmpegSetupStore.getState().status).toEqual(FOUND_ON_PATH);
    expect(footerButtons()).toEqual(["Not Now", "Choose ffmpeg…", "Download (35 MB)"]);

    // The next opening starts without the notice.
    pressEscape();
    act(() => openFfmpegSetup());
    await screen.findByRole("dialog", { name: "FFmpeg" });
    expect(within(dialog()).queryByRole("status")).toBeNull();
  });
});
