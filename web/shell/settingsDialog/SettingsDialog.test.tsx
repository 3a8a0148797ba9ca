import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { openSettings, SETTINGS_OPEN_EVENT, type SettingsTabId } from "../app/windowEvents";
import { SETTINGS_STORAGE_KEY } from "../../i18n";
import { defaultStudioSettings, useSettingsStore } from "../settings/settingsStore";
import type { StorageSectionProps } from "../../session";
import { DEFAULT_STORAGE_SETTINGS } from "../../session/testing/storageSettings";
import { ACCOUNT_MENU_ENTRY, SettingsHost } from "./testing/SettingsHost";

let host: HostMock;

function dialog(): HTMLElement {
  return screen.getByRole("dialog", { name: "Settings" });
}

function tabButton(name: string): HTMLElement {
  return within(screen.getByRole("navigation", { name: "Settings tabs" })).getByRole("button", { name });
}

function activeTabs(): string[] {
  return Array.from(document.querySelectorAll(".settings-tab.active"), (element) => element.textContent ?? "");
}

function shortcutRow(id: string): HTMLElement {
  const row = document.querySelector<HTMLElement>(`.settings-shortcut-row[data-shortcut-id="${id}"]`);
  if (row === null) throw new Error(`no row ${id}`);
  return row;
}

/**
 * Opens the dialog on a tab the way the shell does, with the open event, so a
 * test of one page draws neither the user page nor a tab switch first.
 */
function openOn(tab: SettingsTabId) {
  render(<SettingsHost initiallyOpen={false} />);
  act(() => openSettings(tab));
}

function press(init: KeyboardEventInit): boolean {
  const target = document.activeElement ?? document.body;
  return fireEvent.keyDown(target, init);
}

beforeEach(() => {
  // The statistics request has nowhere to go in these tests; the user page then counts this device.
  host = installHostMock({ config: { apiBase: "http://127.0.0.1:9", webBase: "https://web.zuvi.test/" } });
  useSettingsStore.setState(defaultStudioSettings());
});

describe("opening and tabs", () => {
  it("keeps its tab across closing and opening, and the open event sets it", async () => {
    render(<SettingsHost />);
    expect(activeTabs()).toEqual(["User"]);
    fireEvent.click(tabButton("Appearance"));
    expect(screen.getByRole("heading", { name: "Appearance Settings" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: ACCOUNT_MENU_ENTRY }));
    expect(activeTabs()).toEqual(["Appearance"]);

    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    act(() => openSettings("general"));
    expect(dialog()).toBeTruthy();
    expect(activeTabs()).toEqual(["General"]);
    expect(screen.getByRole("heading", { name: "General Settings" })).toBeTruthy();
    expect(screen.getByRole("combobox", { name: "Language" })).toBeTruthy();

    // While open, the event only switches the tab.
    act(() => openSettings("controls"));
    expect(activeTabs()).toEqual(["Controls"]);
    expect(screen.getByText("Keyboard Shortcuts")).toBeTruthy();
  });

  it("marks no tab for an unknown tab id, leaves the content empty and heads it User", () => {
    render(<SettingsHost />);
    fireEvent.click(tabButton("General"));
    act(() => {
      window.dispatchEvent(new CustomEvent(SETTINGS_OPEN_EVENT, { detail: "billing" }));
    });
    expect(activeTabs()).toEqual([]);
    expect(document.querySelector(".settings-content")?.childElementCount).toBe(0);
    expect(document.querySelector(".settings-header-kicker")?.textContent).toBe("User");
    expect(screen.getByRole("heading", { name: "User Settings" })).toBeTruthy();
  });

  it("closes on Escape, on the close button and on a press on the veil, never on a press inside", () => {
    render(<SettingsHost />);
    fireEvent.pointerDown(dialog());
    fireEvent.pointerDown(screen.getByRole("heading", { name: "User Settings" }));
    expect(dialog()).toBeTruthy();

    fireEvent.pointerDown(document.querySelector(".settings-backdrop") as Element);
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: ACCOUNT_MENU_ENTRY }));
    press({ key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("draws nothing while closed but still follows the open event's tab", () => {
    render(<SettingsHost initiallyOpen={false} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => openSettings("appearance"));
    expect(activeTabs()).toEqual(["Appearance"]);
  });
});

describe("the shortcut recorder", () => {
  function editButton(id: string): HTMLElement {
    return within(shortcutRow(id)).getByRole("button");
  }

  it("cancels only the recording on the first Escape and closes the dialog on the second", () => {
    openOn("controls");
    fireEvent.click(editButton("runWorkflow"));
    expect(shortcutRow("runWorkflow").classList.contains("recording")).toBe(true);
    expect(within(shortcutRow("runWorkflow")).getByText("Press shortcut...")).toBeTruthy();
    expect(editButton("runWorkflow").textContent).toBe("Cancel");

    press({ key: "Escape" });
    expect(dialog()).toBeTruthy();
    expect(shortcutRow("runWorkflow").classList.contains("recording")).toBe(false);
    expect(useSettingsStore.getState().shortcuts.runWorkflow).toBe("Ctrl+R");

    press({ key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("refuses a binding held by another command and keeps recording; its own binding is stored unchanged", () => {
    openOn("controls");
    fireEvent.click(editButton("runWorkflow"));
    press({ key: "s", ctrlKey: true });
    expect(screen.getByRole("alert").textContent).toBe("Ctrl S is already assigned to Save workflow.");
    expect(shortcutRow("runWorkflow").classList.contains("recording")).toBe(true);
    expect(useSettingsStore.getState().shortcuts.runWorkflow).toBe("Ctrl+R");

    // A modifier alone gives no binding: nothing changes and the recording goes on.
    press({ key: "Shift", shiftKey: true });
    expect(shortcutRow("runWorkflow").classList.contains("recording")).toBe(true);

    // Starting another row clears the message and moves the recording there.
    fireEvent.click(editButton("saveWorkflow"));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(shortcutRow("runWorkflow").classList.contains("recording")).toBe(false);
    press({ key: "s", ctrlKey: true });
    expect(shortcutRow("saveWorkflow").classList.contains("recording")).toBe(false);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(useSettingsStore.getState().shortcuts.saveWorkflow).toBe("Ctrl+S");
  });

  it("stores a free binding in canonical form, shows it and writes the record", () => {
    openOn("controls");
    fireEvent.click(editButton("runWorkflow"));
    press({ key: "r", ctrlKey: true, shiftKey: true });
    expect(useSettingsStore.getState().shortcuts.runWorkflow).toBe("Ctrl+Shift+R");
    expect(within(shortcutRow("runWorkflow")).getByText("Ctrl Shift R")).toBeTruthy();
    const record = JSON.parse(window.localStorage.getItem(SETTINGS_STORAGE_KEY) ?? "null") as {
      state: { shortcuts: Record<string, string> };
    };
    expect(record.state.shortcuts.runWorkflow).toBe("Ctrl+Shift+R");
  });

  it("takes every key while recording, and none once closed with the close button", () => {
    openOn("controls");
    const reachedPage = vi.fn();
    document.addEventListener("keydown", reachedPage);
    try {
      fireEvent.click(editButton("newWorkflow"));
      const notPrevented = press({ key: "k", ctrlKey: true, altKey: true });
      expect(notPrevented).toBe(false);
      expect(reachedPage).not.toHaveBeenCalled();
      expect(useSettingsStore.getState().shortcuts.newWorkflow).toBe("Ctrl+Alt+K");

      fireEvent.click(editButton("newWorkflow"));
      fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
      expect(press({ key: "x", ctrlKey: true })).toBe(true);
      expect(reachedPage).toHaveBeenCalledTimes(1);
      expect(useSettingsStore.getState().shortcuts).toEqual({ ...defaultStudioSettings().shortcuts, newWorkflow: "Ctrl+Alt+K" });

      // Reopened, no row records and no message is left over.
      fireEvent.click(screen.getByRole("button", { name: ACCOUNT_MENU_ENTRY }));
      expect(document.querySelector(".settings-shortcut-row.recording")).toBeNull();
    } finally {
      document.removeEventListener("keydown", reachedPage);
    }
  });
});

describe("the general page", () => {
  it("redraws at once in Traditional Chinese", async () => {
    openOn("general");
    fireEvent.change(screen.getByRole("combobox", { name: "Language" }), { target: { value: "zh-Hant" } });
    await waitFor(() => expect(screen.getByRole("heading", { name: "通用設定" })).toBeTruthy());
    const language = screen.getByRole("combobox", { name: "語言" });
    expect(Array.from((language as HTMLSelectElement).options, (option) => option.text)).toEqual(["英文", "繁體中文"]);
    expect(screen.getByRole("navigation", { name: "設定分頁" }).textContent).toBe("用戶通用儲存外觀操作");
    expect(useSettingsStore.getState().language).toBe("zh-Hant");
  });

  it("stores the defaults and maps any unknown update channel to public", () => {
    openOn("general");
    fireEvent.change(screen.getByRole("combobox", { name: "Default Resolution" }), { target: { value: "4k" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Default Aspect Ratio" }), { target: { value: "21:9" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Update Channel" }), { target: { value: "beta" } });
    expect(useSettingsStore.getState()).toMatchObject({
      defaultResolution: "4k",
      defaultAspectRatio: "21:9",
      updateChannel: "beta",
    });
    expect(screen.getByRole("option", { name: "4K" })).toBeTruthy();

    // A value no option offers (as a stale stored one might be) falls back to public.
    const channel = screen.getByRole("combobox", { name: "Update Channel" }) as HTMLSelectElement;
    const stray = document.createElement("option");
    stray.value = "nightly";
    channel.append(stray);
    fireEvent.change(channel, { target: { value: "nightly" } });
    expect(useSettingsStore.getState().updateChannel).toBe("public");
  });

  it("flips the model access switches", () => {
    openOn("general");
    const nsfw = screen.getByRole("button", { name: "Enable NSFW Nodes" });
    expect(nsfw.getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(nsfw);
    expect(nsfw.getAttribute("aria-pressed")).toBe("true");
    expect(nsfw.classList.contains("active")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Use Third-Party Models" }));
    expect(useSettingsStore.getState()).toMatchObject({ enableNsfwNodes: true, enableThirdPartyModels: true });
  });

  it("opens the art guidelines in the system browser, and only logs a failure", async () => {
    openOn("general");
    const link = screen.getByRole("link", { name: "Read the art guidelines" });
    expect(fireEvent.click(link)).toBe(false);
    await waitFor(() => expect(host.callsOf("open_external_url")).toHaveLength(1));
    expect(host.lastCall("open_external_url").wire).toEqual({ url: "https://web.zuvi.test/acceptable-use#nsfw-art" });

    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.fail("open_external_url", "No handler for https");
    fireEvent.click(link);
    await waitFor(() => expect(logged).toHaveBeenCalledWith("[Settings] Could not open usage policy", "No handler for https"));
    expect(screen.getByRole("heading", { name: "General Settings" })).toBeTruthy();
  });
});

describe("the appearance page", () => {
  it("marks the current skin, stores a new one and flips the display switches", () => {
    openOn("appearance");
    const graphite = screen.getByRole("button", { name: "Professional Dark" });
    expect(graphite.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Neutral Light Gray" }));
    expect(useSettingsStore.getState().skin).toBe("neutral-light");
    expect(graphite.getAttribute("aria-pressed")).toBe("false");

    const toggles: [string, keyof ReturnType<typeof defaultStudioSettings>][] = [
      ["Show node canvas grid", "showGrid"],
      ["Snap nodes to grid", "snapToGrid"],
      ["Show image and video previews when zoomed out", "showMediaPreviewsAtLowZoom"],
      ["Compact panel chrome", "compactPanels"],
      ["Show audio waveforms", "timelineWaveforms"],
      ["Show sample pictures as tiles", "nodeLibraryTiles"],
      ["Show full thumbnails with black bars", "fitOutputThumbnails"],
    ];
    for (const [caption, field] of toggles) {
      const before = useSettingsStore.getState()[field];
      fireEvent.click(screen.getByRole("button", { name: caption }));
      expect(useSettingsStore.getState()[field]).toBe(!before);
    }
    expect(screen.getByText("Node Library")).toBeTruthy();
    expect(screen.getByText("Outputs")).toBeTruthy();
  });
});

describe("the storage page", () => {
  it("shows the storage settings with another subsystem's section below them, told whether the dialog is open", async () => {
    host.reply("get_app_storage_settings", DEFAULT_STORAGE_SETTINGS);
    const told: boolean[] = [];
    const FfmpegSection = ({ open }: StorageSectionProps) => {
      told.push(open);
      return <p className="ffmpeg-probe">FFmpeg section</p>;
    };
    render(<SettingsHost StorageSection={FfmpegSection} />);
    expect(host.callsOf("get_app_storage_settings")).toHaveLength(0);
    fireEvent.click(tabButton("Storage"));
    expect(screen.getByRole("heading", { name: "Storage Settings" })).toBeTruthy();
    const folder = (await screen.findByRole("textbox", { name: "Default Workflow Folder" })) as HTMLInputElement;
    expect(folder.value).toBe("/home/ana/Documents/ZUVI Studio/Workflows");
    expect(document.querySelector(".storage-tab")?.lastElementChild?.className).toBe("ffmpeg-probe");
    expect(told.at(-1)).toBe(true);
  });
});
