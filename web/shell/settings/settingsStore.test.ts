import { describe, expect, it } from "vitest";
import { createSettingsStore, defaultStudioSettings, normalizeSkin, studioSettingsFields } from "./settingsStore";
import { SETTINGS_STORAGE_KEY } from "../../i18n";

const KEY = SETTINGS_STORAGE_KEY;

function stored(): unknown {
  const text = window.localStorage.getItem(KEY);
  return text === null ? null : JSON.parse(text);
}

function storeRecord(record: unknown): void {
  window.localStorage.setItem(KEY, typeof record === "string" ? record : JSON.stringify(record));
}

const defaultBindings = {
  runSelectedNode: "Ctrl+Enter",
  runWorkflow: "Ctrl+R",
  saveWorkflow: "Ctrl+S",
  newWorkflow: "Ctrl+N",
  copyNodes: "Ctrl+C",
  pasteNodes: "Ctrl+V",
  deleteSelection: "Delete",
  togglePromptVisibility: "Ctrl+P",
};

describe("loading the settings record", () => {
  it("starts from the defaults and writes nothing on a first start", () => {
    const store = createSettingsStore();
    const state = store.getState();
    for (const field of studioSettingsFields) {
      expect(state[field]).toStrictEqual(defaultStudioSettings()[field]);
    }
    expect(state.skin).toBe("neutral-graphite");
    expect(state.shortcuts).toStrictEqual(defaultBindings);
    expect(window.localStorage.getItem(KEY)).toBeNull();
  });

  it("migrates a version-0 record with the old dark skin and writes it back as version 1", () => {
    storeRecord({ state: { skin: "studio-dark", language: "zh-Hant", showGrid: false }, version: 0 });
    const store = createSettingsStore();
    expect(store.getState()).toMatchObject({ skin: "neutral-graphite", language: "zh-Hant", showGrid: false });
    expect(stored()).toStrictEqual({
      state: { ...defaultStudioSettings(), language: "zh-Hant", showGrid: false },
      version: 1,
    });
  });

  it.each([
    ["a version-1 record keeps the dark skin, unwritten", { state: { skin: "studio-dark" }, version: 1 }, "studio-dark", false],
    ["a record without a version merges unwritten", { state: { skin: "neutral-light" } }, "neutral-light", false],
    ["a text version merges unwritten", { state: { skin: "studio-dark" }, version: "0" }, "studio-dark", false],
    ["a version-2 record passes and is rewritten", { state: { skin: "studio-dark" }, version: 2 }, "studio-dark", true],
    ["an unknown skin becomes the default", { state: { skin: "sepia" }, version: 1 }, "neutral-graphite", false],
    ["a missing skin becomes the default", { state: {}, version: 1 }, "neutral-graphite", false],
    ["a state that is no object gives the defaults", { state: "x", version: 0 }, "neutral-graphite", true],
  ])("%s", (_label, record, skin, rewritten) => {
    storeRecord(record);
    const before = window.localStorage.getItem(KEY);
    const store = createSettingsStore();
    expect(store.getState().skin).toBe(skin);
    if (rewritten) {
      expect(stored()).toMatchObject({ version: 1, state: { skin } });
    } else {
      expect(window.localStorage.getItem(KEY)).toBe(before);
    }
  });

  it("fills a missing binding with its default and keeps the stored ones, unknown ids included", () => {
    storeRecord({
      state: { shortcuts: { saveWorkflow: "Ctrl+Shift+S", futureCommand: "F9", pasteNodes: 5 } },
      version: 1,
    });
    const { shortcuts } = createSettingsStore().getState();
    expect(shortcuts).toStrictEqual({ ...defaultBindings, saveWorkflow: "Ctrl+Shift+S", futureCommand: "F9" });
  });

  it("copies stored members without checking them, but never over a setter", () => {
    storeRecord({ state: { language: "fr", exportFolder: 42, setSkin: "oops", legacyFlag: true }, version: 1 });
    const store = createSettingsStore();
    const state = store.getState() as unknown as Record<string, unknown>;
    expect(state.language).toBe("fr");
    expect(state.exportFolder).toBe(42);
    expect(state.legacyFlag).toBe(true);
    store.getState().setSkin("studio-dark");
    expect(store.getState().skin).toBe("studio-dark");
    const record = stored() as { state: Record<string, unknown> };
    expect(Object.keys(record.state)).toEqual([...studioSettingsFields]);
  });

  it.each([
    ["text that is not JSON", "{nope"],
    ["JSON that is no record", "7"],
    ["a JSON null", "null"],
  ])("keeps the defaults for %s until the first change overwrites it", (_label, text) => {
    storeRecord(text);
    const store = createSettingsStore();
    expect(store.getState().skin).toBe("neutral-graphite");
    expect(window.localStorage.getItem(KEY)).toBe(text);
    store.getState().setLanguage("zh-Hant");
    expect(stored()).toMatchObject({ version: 1, state: { language: "zh-Hant" } });
  });

  it("runs in memory when browser storage cannot be reached or refuses writes", () => {
    const unreachable = createSettingsStore(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(() => unreachable.getState().setAppearanceToggle("showGrid", false)).not.toThrow();
    expect(unreachable.getState().showGrid).toBe(false);

    const full: Storage = Object.assign(Object.create(window.localStorage) as Storage, {
      getItem: () => null,
      setItem: () => {
        throw new DOMException("full", "QuotaExceededError");
      },
    });
    const store = createSettingsStore(() => full);
    expect(() => store.getState().setExportFolder("/exports")).not.toThrow();
    expect(store.getState().exportFolder).toBe("/exports");
  });
});

describe("setters", () => {
  it("write the whole record after every change, fields in order, setters left out", () => {
    const store = createSettingsStore();
    store.getState().setAppearanceToggle("mainTrackMagnet", false);
    const record = stored() as { state: Record<string, unknown>; version: number };
    expect(Object.keys(record)).toEqual(["state", "version"]);
    expect(record.version).toBe(1);
    expect(Object.keys(record.state)).toEqual([...studioSettingsFields]);
    expect(record.state.mainTrackMagnet).toBe(false);
    expect(record.state.shortcuts).toStrictEqual(defaultBindings);
  });

  it.each<[string, (s: ReturnType<ReturnType<typeof createSettingsStore>["getState"]>) => void, Record<string, unknown>]>([
    ["setDefaultAspectRatio", (s) => s.setDefaultAspectRatio("9:16"), { defaultAspectRatio: "9:16" }],
    ["setDefaultResolution", (s) => s.setDefaultResolution("4k"), { defaultResolution: "4k" }],
    ["setEnableNsfwNodes", (s) => s.setEnableNsfwNodes(true), { enableNsfwNodes: true }],
    ["setEnableThirdPartyModels", (s) => s.setEnableThirdPartyModels(true), { enableThirdPartyModels: true }],
    ["setExportFolder to the default", (s) => s.setExportFolder(""), { exportFolder: "" }],
    ["setLanguage", (s) => s.setLanguage("zh-Hant"), { language: "zh-Hant" }],
    ["setSkin", (s) => s.setSkin("neutral-light"), { skin: "neutral-light" }],
    ["setSkin with an unknown id", (s) => s.setSkin("sepia"), { skin: "neutral-graphite" }],
    ["setUpdateChannel", (s) => s.setUpdateChannel("beta"), { updateChannel: "beta" }],
    ["setAppearanceToggle", (s) => s.setAppearanceToggle("fitOutputThumbnails", true), { fitOutputThumbnails: true }],
  ])("%s is stored", (_name, change, expected) => {
    const store = createSettingsStore();
    change(store.getState());
    expect(store.getState()).toMatchObject(expected);
    expect(stored()).toMatchObject({ state: expected });
  });

  it("replaces one binding in a new map", () => {
    const store = createSettingsStore();
    const before = store.getState().shortcuts;
    store.getState().setShortcut("runWorkflow", "F5");
    const after = store.getState().shortcuts;
    expect(after).not.toBe(before);
    expect(after).toStrictEqual({ ...defaultBindings, runWorkflow: "F5" });
    expect(before.runWorkflow).toBe("Ctrl+R");
  });
});

describe("normalizeSkin", () => {
  it.each([
    ["studio-dark", "studio-dark"],
    ["neutral-light", "neutral-light"],
    ["neutral-graphite", "neutral-graphite"],
    ["Studio-Dark", "neutral-graphite"],
    [undefined, "neutral-graphite"],
    [3, "neutral-graphite"],
  ])("%j gives %j", (skin, expected) => {
    expect(normalizeSkin(skin)).toBe(expected);
  });
});
