// The user's interface preferences for the whole front end, kept in browser
// storage under one record: {"state": {the seventeen fields}, "version": 1}.

import { create, type StoreApi, type UseBoundStore } from "zustand";
import { persist, type PersistStorage, type StorageValue } from "zustand/middleware";
import { defaultShortcuts, type ShortcutBindings } from "../shortcuts/shortcuts";
import { SETTINGS_STORAGE_KEY } from "../../i18n";

export const SETTINGS_RECORD_VERSION = 1;

export const studioSkins = ["studio-dark", "neutral-graphite", "neutral-light"] as const;
export type StudioSkin = (typeof studioSkins)[number];

export const aspectRatios = [
  "16:9",
  "9:16",
  "16:10",
  "10:16",
  "5:4",
  "4:5",
  "4:3",
  "3:4",
  "3:2",
  "2:3",
  "21:9",
  "9:21",
  "1:1",
] as const;
export type AspectRatio = (typeof aspectRatios)[number];

export const resolutions = ["480p", "720p", "1080p", "1440p", "4k"] as const;
export type Resolution = (typeof resolutions)[number];

export const updateChannels = ["public", "internal", "beta"] as const;
export type UpdateChannel = (typeof updateChannels)[number];

export interface StudioSettings {
  compactPanels: boolean;
  defaultAspectRatio: AspectRatio;
  defaultResolution: Resolution;
  enableNsfwNodes: boolean;
  enableThirdPartyModels: boolean;
  exportFolder: string;
  fitOutputThumbnails: boolean;
  /** "en" or "zh-Hant"; another stored value is kept, and the interface shows English. */
  language: string;
  mainTrackMagnet: boolean;
  nodeLibraryTiles: boolean;
  shortcuts: ShortcutBindings;
  showGrid: boolean;
  showMediaPreviewsAtLowZoom: boolean;
  skin: StudioSkin;
  snapToGrid: boolean;
  timelineWaveforms: boolean;
  updateChannel: UpdateChannel;
}

/** The switches the appearance page and the timeline flip by name. */
export type AppearanceToggle =
  | "showGrid"
  | "snapToGrid"
  | "showMediaPreviewsAtLowZoom"
  | "compactPanels"
  | "timelineWaveforms"
  | "nodeLibraryTiles"
  | "fitOutputThumbnails"
  | "mainTrackMagnet";

export interface SettingsActions {
  setAppearanceToggle(field: AppearanceToggle, value: boolean): void;
  setDefaultAspectRatio(ratio: AspectRatio): void;
  setDefaultResolution(resolution: Resolution): void;
  setEnableNsfwNodes(enabled: boolean): void;
  setEnableThirdPartyModels(enabled: boolean): void;
  setExportFolder(folder: string): void;
  setLanguage(language: string): void;
  setShortcut(id: string, binding: string): void;
  setSkin(skin: string): void;
  setUpdateChannel(channel: UpdateChannel): void;
}

export type SettingsStore = StudioSettings & SettingsActions;

/** The fields in record order; the record is written in exactly this order. */
export const studioSettingsFields = [
  "compactPanels",
  "defaultAspectRatio",
  "defaultResolution",
  "enableNsfwNodes",
  "enableThirdPartyModels",
  "exportFolder",
  "fitOutputThumbnails",
  "language",
  "mainTrackMagnet",
  "nodeLibraryTiles",
  "shortcuts",
  "showGrid",
  "showMediaPreviewsAtLowZoom",
  "skin",
  "snapToGrid",
  "timelineWaveforms",
  "updateChannel",
] as const satisfies readonly (keyof StudioSettings)[];

export function defaultStudioSettings(): StudioSettings {
  return {
    compactPanels: true,
    defaultAspectRatio: "16:9",
    defaultResolution: "720p",
    enableNsfwNodes: false,
    enableThirdPartyModels: false,
    exportFolder: "",
    fitOutputThumbnails: false,
    language: "en",
    mainTrackMagnet: true,
    nodeLibraryTiles: true,
    shortcuts: { ...defaultShortcuts },
    showGrid: true,
    showMediaPreviewsAtLowZoom: false,
    skin: "neutral-graphite",
    snapToGrid: false,
    timelineWaveforms: true,
    updateChannel: "public",
  };
}

export function normalizeSkin(skin: unknown): StudioSkin {
  return skin === "studio-dark" || skin === "neutral-light" ? skin : "neutral-graphite";
}

/** The persisted part of a store state, in record order; setters and stray members left out. */
export function pickStudioSettings(state: StudioSettings): StudioSettings {
  const picked: Record<string, unknown> = {};
  for (const field of studioSettingsFields) {
    picked[field] = state[field];
  }
  return picked as unknown as StudioSettings;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const actionNames: ReadonlySet<string> = new Set<keyof SettingsActions>([
  "setAppearanceToggle",
  "setDefaultAspectRatio",
  "setDefaultResolution",
  "setEnableNsfwNodes",
  "setEnableThirdPartyModels",
  "setExportFolder",
  "setLanguage",
  "setShortcut",
  "setSkin",
  "setUpdateChannel",
]);

/** Defaults overlaid with every stored text binding; unknown ids stay in the map. */
function mergeShortcuts(stored: unknown): ShortcutBindings {
  const merged: ShortcutBindings = { ...defaultShortcuts };
  if (isRecord(stored)) {
    for (const [id, binding] of Object.entries(stored)) {
      // A binding that is no text could never be matched or shown; the default stands.
      if (typeof binding === "string" && id !== "__proto__") {
        merged[id] = binding;
      }
    }
  }
  return merged;
}

/**
 * Stored members are copied over the current state without type checks, as
 * the record may come from an older or newer build. Only names that would
 * replace a setter (or the object's prototype) are refused.
 */
export function mergeStoredSettings(stored: unknown, current: SettingsStore): SettingsStore {
  const source = isRecord(stored) ? stored : {};
  const next: Record<string, unknown> = { ...current };
  for (const [key, value] of Object.entries(source)) {
    if (!actionNames.has(key) && key !== "__proto__") {
      next[key] = value;
    }
  }
  next.skin = normalizeSkin(source.skin);
  next.shortcuts = mergeShortcuts(source.shortcuts);
  return next as unknown as SettingsStore;
}

/** Records of other versions: version 0 knew "studio-dark" as its default skin. */
export function migrateStoredSettings(stored: unknown, version: number): StudioSettings {
  const state: Record<string, unknown> = isRecord(stored) ? { ...stored } : {};
  if (version < 1 && state.skin === "studio-dark") {
    state.skin = "neutral-graphite";
  }
  return state as unknown as StudioSettings;
}

/**
 * Browser storage that never throws: an unreadable record counts as none, and
 * a failed write keeps the change in memory for this run.
 */
export function settingsStorage(getStorage: () => Storage): PersistStorage<StudioSettings> {
  return {
    getItem(name) {
      let text: string | null;
      try {
        text = getStorage().getItem(name);
      } catch {
        return null;
      }
      if (text === null) {
        return null;
      }
      try {
        const parsed: unknown = JSON.parse(text);
        return isRecord(parsed) ? (parsed as unknown as StorageValue<StudioSettings>) : null;
      } catch {
        return null;
      }
    },
    setItem(name, value) {
      try {
        getStorage().setItem(name, JSON.stringify(value));
      } catch {
        // Storage full or unreachable: the new value stays in effect in memory.
      }
    },
    removeItem(name) {
      try {
        getStorage().removeItem(name);
      } catch {
        // Nothing to remove when storage cannot be reached.
      }
    },
  };
}

export type SettingsStoreHook = UseBoundStore<StoreApi<SettingsStore>>;

export function createSettingsStore(getStorage: () => Storage = () => window.localStorage): SettingsStoreHook {
  return create<SettingsStore>()(
    persist(
      (set) => ({
        ...defaultStudioSettings(),
        setAppearanceToggle: (field, value) => set({ [field]: value }),
        setDefaultAspectRatio: (defaultAspectRatio) => set({ defaultAspectRatio }),
        setDefaultResolution: (defaultResolution) => set({ defaultResolution }),
        setEnableNsfwNodes: (enableNsfwNodes) => set({ enableNsfwNodes }),
        setEnableThirdPartyModels: (enableThirdPartyModels) => set({ enableThirdPartyModels }),
        setExportFolder: (exportFolder) => set({ exportFolder }),
        setLanguage: (language) => set({ language }),
        setShortcut: (id, binding) => set((state) => ({ shortcuts: { ...state.shortcuts, [id]: binding } })),
        setSkin: (skin) => set({ skin: normalizeSkin(skin) }),
        setUpdateChannel: (updateChannel) => set({ updateChannel }),
      }),
      {
        name: SETTINGS_STORAGE_KEY,
        version: SETTINGS_RECORD_VERSION,
        storage: settingsStorage(getStorage),
        partialize: pickStudioSettings,
        migrate: migrateStoredSettings,
        merge: mergeStoredSettings,
      },
    ),
  );
}

/** The one settings store of the front end, filled from browser storage when this module loads. */
export const useSettingsStore: SettingsStoreHook = createSettingsStore();
