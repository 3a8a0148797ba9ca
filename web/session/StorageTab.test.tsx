import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { installHostMock, type HostMock } from "../test/hostMock";
import { STORAGE_SETTINGS_QUERY_KEY } from "./storageSettingsQuery";
import { StorageTab } from "./StorageTab";
import { DEFAULT_STORAGE_SETTINGS } from "./testing/storageSettings";

const settings = DEFAULT_STORAGE_SETTINGS;

let host: HostMock;
let client: QueryClient;

beforeEach(() => {
  host = installHostMock();
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
});

function renderTab(open = true, extra: React.ReactNode = null) {
  return render(
    <QueryClientProvider client={client}>
      <StorageTab open={open}>{extra}</StorageTab>
    </QueryClientProvider>,
  );
}

function field(name: string): HTMLInputElement {
  return screen.getByRole(name === "Cache Size Limit (GB)" ? "spinbutton" : "textbox", { name }) as HTMLInputElement;
}

/** The update sent with the n-th save. */
function update(index = -1): unknown {
  const calls = host.callsOf("update_app_storage_settings");
  return calls.at(index)?.wire?.update;
}

async function loaded() {
  await screen.findByRole("textbox", { name: "Default Workflow Folder" });
}

describe("loading", () => {
  it("loads only while the dialog is open and shows every setting", async () => {
    host.reply("get_app_storage_settings", settings);
    const view = renderTab(false);
    expect(host.callsOf("get_app_storage_settings")).toHaveLength(0);
    view.rerender(
      <QueryClientProvider client={client}>
        <StorageTab open />
      </QueryClientProvider>,
    );
    await loaded();
    expect(field("Default Workflow Folder").value).toBe(settings.defaultWorkflowDir);
    expect(field("Default Workflow Folder").title).toBe(settings.defaultWorkflowDir);
    expect(field("Cache Folder").value).toBe(settings.cacheDir);
    expect(field("Temp Folder").value).toBe(settings.tempDir);
    expect(field("Settings File").value).toBe(settings.settingsPath);
    expect(field("Settings File").readOnly).toBe(true);
    expect(field("Cache Size Limit (GB)").value).toBe("1");
    expect((screen.getByRole("combobox", { name: "Output Location" }) as HTMLSelectElement).value).toBe("workflowSidecar");
    expect(screen.getByText("At least 0.1 GB. Over the limit, the files unused the longest are removed first.")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Browse" })).toHaveLength(3);
    expect(host.callsOf("get_app_storage_settings")).toHaveLength(1);
  });

  it("says it is loading, then that loading failed, in both sections", async () => {
    let fail: (reason: unknown) => void = () => undefined;
    host.reply("get_app_storage_settings", () => new Promise((_resolve, reject) => (fail = reject)));
    renderTab();
    expect(screen.getAllByText("Loading storage settings...")).toHaveLength(2);
    act(() => fail("Failed to resolve documents directory: no home"));
    expect(await screen.findAllByText("Storage settings could not be loaded.")).toHaveLength(2);
    expect(screen.queryByRole("button", { name: "Browse" })).toBeNull();
  });

  it("shows the sections of other subsystems below its own", async () => {
    host.reply("get_app_storage_settings", settings);
    renderTab(true, <section aria-label="FFmpeg">FFmpeg section</section>);
    await loaded();
    const page = document.querySelector(".storage-tab");
    expect(page?.lastElementChild?.textContent).toBe("FFmpeg section");
  });
});

describe("folders", () => {
  it("saves the chosen folder with the other current values and shows the answer", async () => {
    host.reply("get_app_storage_settings", settings);
    host.answerDialog("open", "/mnt/big/cache");
    host.reply("update_app_storage_settings", { ...settings, cacheDir: "/mnt/big/cache" });
    renderTab();
    await loaded();
    fireEvent.click(screen.getAllByRole("button", { name: "Browse" })[1] as HTMLElement);
    await waitFor(() => expect(field("Cache Folder").value).toBe("/mnt/big/cache"));

    expect(host.lastCall("plugin:dialog|open").wire).toMatchObject({
      directory: true,
      title: "Select Cache Folder",
      defaultPath: settings.cacheDir,
    });
    expect(update()).toEqual({
      defaultWorkflowDir: settings.defaultWorkflowDir,
      outputMode: "workflowSidecar",
      cacheDir: "/mnt/big/cache",
      tempDir: settings.tempDir,
      cacheLimitGb: 1,
    });
    expect(client.getQueryData(STORAGE_SETTINGS_QUERY_KEY)).toEqual({ ...settings, cacheDir: "/mnt/big/cache" });
  });

  it("saves the folder that is already set, and nothing when none is chosen", async () => {
    host.reply("get_app_storage_settings", settings);
    host.reply("update_app_storage_settings", settings);
    renderTab();
    await loaded();
    host.answerDialog("open", null);
    fireEvent.click(screen.getAllByRole("button", { name: "Browse" })[0] as HTMLElement);
    await waitFor(() => expect(host.callsOf("plugin:dialog|open")).toHaveLength(1));
    expect(host.callsOf("update_app_storage_settings")).toHaveLength(0);
    expect(host.lastCall("plugin:dialog|open").wire).toMatchObject({ title: "Select Default Workflow Folder" });

    host.answerDialog("open", settings.tempDir);
    fireEvent.click(screen.getAllByRole("button", { name: "Browse" })[2] as HTMLElement);
    await waitFor(() => expect(host.callsOf("update_app_storage_settings")).toHaveLength(1));
    expect(host.lastCall("plugin:dialog|open").wire).toMatchObject({ title: "Select Temp Folder" });
    expect(update()).toMatchObject({ tempDir: settings.tempDir });
  });

  it.each([
    ["an Error's message", new Error("Cache folder must be an absolute path."), "Cache folder must be an absolute path."],
    ["the generic text for a native answer", "Failed to write '/x/settings.json': Is a directory (os error 21)", "Storage settings could not be saved."],
  ])("shows %s when a save fails and keeps the last good settings", async (_label, failure, shown) => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.reply("get_app_storage_settings", settings);
    host.answerDialog("open", "/elsewhere");
    let fail: (reason: unknown) => void = () => undefined;
    host.reply("update_app_storage_settings", () => new Promise((_resolve, reject) => (fail = reject)));
    renderTab();
    await loaded();
    fireEvent.click(screen.getAllByRole("button", { name: "Browse" })[1] as HTMLElement);
    expect(await screen.findByText("Saving storage settings...")).toBeTruthy();
    act(() => fail(failure));
    expect((await screen.findByRole("alert")).textContent).toBe(shown);
    expect(screen.queryByText("Saving storage settings...")).toBeNull();
    expect(field("Cache Folder").value).toBe(settings.cacheDir);
    expect(consoleError).toHaveBeenCalledWith("[Settings] Failed to update storage settings", failure);

    // The error line stays until the next save starts.
    host.reply("update_app_storage_settings", settings);
    fireEvent.click(screen.getAllByRole("button", { name: "Browse" })[1] as HTMLElement);
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

describe("cache limit", () => {
  it.each([
    ["2.345", "2.3", 2.3],
    ["0.04", "0.1", 0.1],
    ["12345", "10000", 10000],
    ["3", "3", 3],
    ["-5", "0.1", 0.1],
  ])("reads %j as %s and saves it", async (typed, shown, saved) => {
    host.reply("get_app_storage_settings", settings);
    host.reply("update_app_storage_settings", (call) => ({ ...settings, ...(call.wire?.update as object) }));
    renderTab();
    await loaded();
    const input = field("Cache Size Limit (GB)");
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.blur(input);
    expect(input.value).toBe(shown);
    await waitFor(() => expect(host.callsOf("update_app_storage_settings")).toHaveLength(1));
    expect(update()).toMatchObject({ cacheLimitGb: saved, cacheDir: settings.cacheDir });
  });

  it.each([[""], ["abc"], ["   "], ["1"], ["1.04"]])("falls back to the current value for %j without a save", async (typed) => {
    host.reply("get_app_storage_settings", settings);
    renderTab();
    await loaded();
    const input = field("Cache Size Limit (GB)");
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.blur(input);
    expect(input.value).toBe("1");
    await act(async () => undefined);
    expect(host.callsOf("update_app_storage_settings")).toHaveLength(0);
  });

  it("shows the last good limit again when the native side refuses the one typed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.reply("get_app_storage_settings", settings);
    host.reply("update_app_storage_settings", () => {
      throw "Failed to write '/x/settings.json': No space left on device (os error 28)";
    });
    renderTab();
    await loaded();
    const input = field("Cache Size Limit (GB)");
    fireEvent.change(input, { target: { value: "8" } });
    fireEvent.blur(input);
    expect(await screen.findByRole("alert")).toBeTruthy();
    expect(host.callsOf("update_app_storage_settings")).toHaveLength(1);
    expect(input.value).toBe(String(settings.cacheLimitGb));
    expect(client.getQueryData(STORAGE_SETTINGS_QUERY_KEY)).toMatchObject({ cacheLimitGb: settings.cacheLimitGb });
  });

  it("commits on Enter and follows the settings when they change elsewhere", async () => {
    host.reply("get_app_storage_settings", settings);
    host.reply("update_app_storage_settings", { ...settings, cacheLimitGb: 4.5 });
    renderTab();
    await loaded();
    const input = field("Cache Size Limit (GB)");
    input.focus();
    fireEvent.change(input, { target: { value: "4.5" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(client.getQueryData(STORAGE_SETTINGS_QUERY_KEY)).toMatchObject({ cacheLimitGb: 4.5 }));
    expect(host.callsOf("update_app_storage_settings")).toHaveLength(1);
    expect(document.activeElement).not.toBe(input);

    act(() => client.setQueryData(STORAGE_SETTINGS_QUERY_KEY, { ...settings, cacheLimitGb: 7 }));
    await waitFor(() => expect(input.value).toBe("7"));
  });
});
