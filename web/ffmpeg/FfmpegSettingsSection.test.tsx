import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";

import type { FfmpegStatus } from "../bridge/types";
import { DEFAULT_STORAGE_SETTINGS } from "../session/testing/storageSettings";
import { openSettings } from "../shell";
import { ACCOUNT_MENU_ENTRY, SettingsHost } from "../shell/settingsDialog/testing/SettingsHost";
import { installHostMock, type HostMock } from "../test/hostMock";
import { FfmpegSettingsSection } from "./FfmpegSettingsSection";
import { FfmpegSetupHost } from "./FfmpegSetupHost";
import { closeFfmpegSetup, useFfmpegSetupStore } from "./ffmpegSetupStore";
import { MANAGED_PATH, NOT_SET_UP, OWN_BESIDE_STUDIO, STUDIO_COPY } from "./testing/statuses";

let host: HostMock;

beforeEach(() => {
  host = installHostMock();
  host.reply("get_app_storage_settings", DEFAULT_STORAGE_SETTINGS);
  closeFfmpegSetup();
  useFfmpegSetupStore.setState({ setupOpen: false }, true);
});

function renderSettings() {
  render(
    <>
      <SettingsHost initiallyOpen={false} StorageSection={FfmpegSettingsSection} />
      <FfmpegSetupHost />
    </>,
  );
}

function settingsTab(name: string): HTMLElement {
  return within(screen.getByRole("navigation", { name: "Settings tabs" })).getByRole("button", { name });
}

/** The section's caption, path text, tooltip and button, once it shows `caption`. */
async function shownField(caption: string) {
  const field = (await screen.findByRole("textbox", { name: caption })) as HTMLInputElement;
  const section = field.closest("section") as HTMLElement;
  return {
    title: section.querySelector(".settings-section-title strong")?.textContent,
    value: field.value,
    tooltip: field.title,
    button: within(section).getByRole("button").textContent,
  };
}

describe("the FFmpeg section of Settings › Storage", () => {
  it.each([
    ["none", NOT_SET_UP, "In Use", { value: "Not set up", tooltip: "", button: "Set Up…" }],
    ["studio", STUDIO_COPY, "Studio's Copy · 8.1.1", { value: MANAGED_PATH, tooltip: MANAGED_PATH, button: "Change…" }],
    ["own", OWN_BESIDE_STUDIO, "Your Own · 7.1", { value: "/opt/ffmpeg/bin/ffmpeg", tooltip: "/opt/ffmpeg/bin/ffmpeg", button: "Change…" }],
  ] as [string, FfmpegStatus, string, object][])("shows the source %s under the caption %j", async (_, status, caption, expected) => {
    host.reply("ffmpeg_status", status);
    renderSettings();
    act(() => openSettings("storage"));
    expect(await shownField(caption)).toEqual({ title: "FFmpeg", ...expected });
  });

  it("asks for the status on every opening on the tab and every switch to it", async () => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    renderSettings();
    expect(host.callsOf("ffmpeg_status")).toHaveLength(0);
    act(() => openSettings("storage"));
    await shownField("In Use");
    expect(host.callsOf("ffmpeg_status")).toHaveLength(1);

    fireEvent.click(settingsTab("General"));
    expect(screen.queryByRole("textbox", { name: "In Use" })).toBeNull();
    expect(host.callsOf("ffmpeg_status")).toHaveLength(1);
    fireEvent.click(settingsTab("Storage"));
    await waitFor(() => expect(host.callsOf("ffmpeg_status")).toHaveLength(2));

    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    fireEvent.click(screen.getByRole("button", { name: ACCOUNT_MENU_ENTRY }));
    await waitFor(() => expect(host.callsOf("ffmpeg_status")).toHaveLength(3));
  });

  it.each([
    ["outside the desktop application", () => host.uninstall()],
    ["when the status call fails", () => host.fail("ffmpeg_status", "FFmpeg task failed: boom")],
  ])("is left out %s", async (_, arrange) => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    renderSettings();
    act(() => openSettings("storage"));
    await screen.findByRole("textbox", { name: "Default Workflow Folder" });
    await shownField("In Use");

    arrange();
    fireEvent.click(settingsTab("General"));
    fireEvent.click(settingsTab("Storage"));
    await waitFor(() => expect(useFfmpegSetupStore.getState().status).toBeNull());
    expect(screen.queryByText("FFmpeg")).toBeNull();
  });

  it("opens the setup dialog over the settings, which stay open behind it and show what the dialog set up", async () => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    host.reply("download_ffmpeg", STUDIO_COPY);
    renderSettings();
    act(() => openSettings("storage"));
    await shownField("In Use");
    // A click focuses the button in a browser, not in this document.
    const setUp = screen.getByRole("button", { name: "Set Up…" });
    setUp.focus();
    fireEvent.click(setUp);
    const setup = await screen.findByRole("dialog", { name: "FFmpeg" });

    fireEvent.click(await within(setup).findByRole("button", { name: "Download (35 MB)" }));
    fireEvent.keyDown(await within(setup).findByRole("button", { name: "Close" }), { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "FFmpeg" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Change…");
    expect(await shownField("Studio's Copy · 8.1.1")).toEqual({
      title: "FFmpeg",
      value: MANAGED_PATH,
      tooltip: MANAGED_PATH,
      button: "Change…",
    });
  });
});
