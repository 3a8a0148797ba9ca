// The user's edits of the three built-in layouts, one model per mode, in
// browser storage. Storage that cannot be read counts as empty; failed writes
// are ignored, so a full or refused storage only costs the edits.

import { isRecord, type WorkbenchMode } from "./layoutModel";

export const BUILTIN_LAYOUTS_KEY = "zuvi-studio.builtinLayouts";

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readBuiltinLayouts(): Record<string, unknown> {
  try {
    const text = storage()?.getItem(BUILTIN_LAYOUTS_KEY);
    if (text === null || text === undefined) return {};
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/** The stored model of a mode, or undefined. */
export function readBuiltinLayout(mode: WorkbenchMode): unknown {
  return readBuiltinLayouts()[mode];
}

export function writeBuiltinLayout(mode: WorkbenchMode, model: unknown): void {
  try {
    const layouts = readBuiltinLayouts();
    layouts[mode] = model;
    storage()?.setItem(BUILTIN_LAYOUTS_KEY, JSON.stringify(layouts));
  } catch {
    // The edit stays on screen; only its persistence is lost.
  }
}

export function deleteBuiltinLayout(mode: WorkbenchMode): void {
  try {
    const layouts = readBuiltinLayouts();
    if (!(mode in layouts)) return;
    delete layouts[mode];
    storage()?.setItem(BUILTIN_LAYOUTS_KEY, JSON.stringify(layouts));
  } catch {
    // Nothing more can be done; the preset is shown regardless.
  }
}
