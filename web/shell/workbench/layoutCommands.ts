// The operations behind the Layout menu: choose, save, save as, export,
// import and reset. Each reports its outcome as one status line; failures
// are also logged with a tag, and the error's own text is not shown.

import type { Translate } from "../../i18n";
import { pickLayoutExportPath, writeTextFile } from "../../bridge";
import { translate as translateText } from "../../i18n/i18n";
import type { LayoutModel, WorkbenchMode } from "./layoutModel";
import { findLayoutProfile, useLayoutProfileStore } from "./layoutProfileStore";
import {
  createLayoutProfile,
  IMPORTED_LAYOUT_NAME,
  LAYOUT_FILE_ACCEPT,
  LAYOUT_NOT_READY_MESSAGE,
  layoutExportText,
  normalizeLayoutModel,
  parseLayoutExport,
  uniqueLayoutName,
} from "./layoutProfiles";
import { pickTextFile as pickTextFileFromPage } from "./pickTextFile";
import { setStatusLine, statusText, type StatusMessage, type StatusText } from "../app/statusLineStore";

/** What the layout operations need of the workbench (its handle). */
export interface LayoutHost {
  showModeLayout: (mode: WorkbenchMode) => void;
  resetToModePreset: (mode: WorkbenchMode) => void;
  applyLayoutModel: (model: LayoutModel) => void;
  getLayoutModel: () => LayoutModel;
}


export interface LayoutCommandContext {
  getWorkbench: () => LayoutHost | null;
  getMode: () => WorkbenchMode;
  translate?: Translate;
  /** The webview's text prompt unless replaced. */
  prompt?: (message: string, preset: string) => string | null;
  pickTextFile?: (accept: string) => Promise<string | null>;
}

interface Resolved {
  workbench: () => LayoutHost | null;
  mode: WorkbenchMode;
  status: (message: StatusMessage) => void;
  t: Translate;
  prompt: (message: string, preset: string) => string | null;
  pickTextFile: (accept: string) => Promise<string | null>;
}

function resolve(context: LayoutCommandContext): Resolved {
  return {
    workbench: context.getWorkbench,
    mode: context.getMode(),
    status: setStatusLine,
    t: context.translate ?? ((key, options) => translateText(key, options)),
    prompt: context.prompt ?? ((message, preset) => window.prompt(message, preset)),
    pickTextFile: context.pickTextFile ?? pickTextFileFromPage,
  };
}

export function modeLabel(t: Translate, mode: WorkbenchMode): string {
  return t(`workspace.modes.${mode}.label`);
}

/** A mode's label as a status value, drawn in the language of the moment. */
export function modeLabelText(mode: WorkbenchMode): StatusText {
  return statusText(`workspace.modes.${mode}.label`);
}

/** "{{mode}} Layout" for the current mode, the default name of a new custom layout. */
export function modeLayoutName(t: Translate, mode: WorkbenchMode): string {
  return t("layoutDialog.layoutName", { mode: modeLabel(t, mode) });
}

function requireWorkbench(context: Resolved): LayoutHost {
  const workbench = context.workbench();
  if (workbench === null) throw new Error(LAYOUT_NOT_READY_MESSAGE);
  return workbench;
}

function currentLayout(context: Resolved): LayoutModel {
  return normalizeLayoutModel(requireWorkbench(context).getLayoutModel());
}

export function chooseLayoutProfile(context: LayoutCommandContext, id: string): void {
  const resolved = resolve(context);
  const profile = findLayoutProfile(id);
  if (profile === undefined) {
    resolved.status(statusText("appStatus.layout.profileNotFound"));
    return;
  }
  try {
    requireWorkbench(resolved).applyLayoutModel(profile.model);
    useLayoutProfileStore.getState().setActiveProfileId(profile.id);
    resolved.status(statusText("appStatus.layout.customLoaded", { name: profile.name }));
  } catch (error) {
    console.error("[Layout] Apply failed", error);
    resolved.status(statusText("appStatus.layout.loadFailed"));
  }
}

export function saveLayoutAs(context: LayoutCommandContext, defaultName?: string): void {
  const resolved = resolve(context);
  const { t } = resolved;
  try {
    const store = useLayoutProfileStore.getState();
    const preset = uniqueLayoutName(store.profiles, defaultName ?? t("layoutDialog.customLayout"));
    const answer = resolved.prompt(t("layoutDialog.saveAsPrompt"), preset);
    if (answer === null || answer === "") {
      resolved.status(statusText("appStatus.layout.saveCancelled"));
      return;
    }
    const model = currentLayout(resolved);
    const profile = createLayoutProfile(uniqueLayoutName(useLayoutProfileStore.getState().profiles, answer), model);
    store.appendProfile(profile);
    useLayoutProfileStore.getState().setActiveProfileId(profile.id);
    resolved.status(statusText("appStatus.layout.customSaved", { name: profile.name }));
  } catch (error) {
    console.error("[Layout] Save as failed", error);
    resolved.status(statusText("appStatus.layout.saveFailed"));
  }
}

export function saveLayout(context: LayoutCommandContext): void {
  const resolved = resolve(context);
  const profile = findLayoutProfile(useLayoutProfileStore.getState().activeProfileId);
  if (profile === undefined) {
    saveLayoutAs(context, modeLayoutName(resolved.t, resolved.mode));
    return;
  }
  try {
    const model = currentLayout(resolved);
    useLayoutProfileStore.getState().updateProfile(profile.id, model, new Date().toISOString());
    resolved.status(statusText("appStatus.layout.customUpdated", { name: profile.name }));
  } catch (error) {
    console.error("[Layout] Save failed", error);
    resolved.status(statusText("appStatus.layout.saveFailed"));
  }
}

export async function exportLayout(context: LayoutCommandContext): Promise<void> {
  const resolved = resolve(context);
  const { t } = resolved;
  try {
    const profile = findLayoutProfile(useLayoutProfileStore.getState().activeProfileId);
    const name = profile?.name ?? modeLayoutName(t, resolved.mode);
    const model = currentLayout(resolved);
    const path = await pickLayoutExportPath(name);
    if (path === null || path === "") {
      resolved.status(statusText("appStatus.layout.exportCancelled"));
      return;
    }
    await writeTextFile(path, layoutExportText(name, model));
    resolved.status(statusText("appStatus.layout.exported", { name }));
  } catch (error) {
    console.error("[Layout] Export failed", error);
    resolved.status(statusText("appStatus.layout.exportFailed"));
  }
}

export async function importLayout(context: LayoutCommandContext): Promise<void> {
  const resolved = resolve(context);
  const { t } = resolved;
  resolved.status(statusText("appStatus.layout.selectingFile"));
  try {
    const text = await resolved.pickTextFile(LAYOUT_FILE_ACCEPT);
    if (text === null) {
      resolved.status(statusText("appStatus.layout.importCancelled"));
      return;
    }
    const parsed = parseLayoutExport(text);
    const wanted = parsed.name === IMPORTED_LAYOUT_NAME ? t("layoutDialog.importedLayout") : parsed.name;
    const profile = createLayoutProfile(uniqueLayoutName(useLayoutProfileStore.getState().profiles, wanted), parsed.model);
    useLayoutProfileStore.getState().appendProfile(profile);
    requireWorkbench(resolved).applyLayoutModel(profile.model);
    useLayoutProfileStore.getState().setActiveProfileId(profile.id);
    resolved.status(statusText("appStatus.layout.imported", { name: profile.name }));
  } catch (error) {
    console.error("[Layout] Import failed", error);
    resolved.status(statusText("appStatus.layout.importFailed"));
  }
}

export function resetLayout(context: LayoutCommandContext): void {
  const resolved = resolve(context);
  useLayoutProfileStore.getState().setActiveProfileId(null);
  resolved.workbench()?.resetToModePreset(resolved.mode);
  resolved.status(statusText("appStatus.layout.builtinLoaded", { name: modeLabelText(resolved.mode) }));
}

let profileAppliedThisRun = false;

/**
 * Once per application run, on the first entry into the studio: shows the
 * profile that was in use when the application last ran. Later calls do
 * nothing, so the studio shell and the workbench may both ask.
 */
export function applyLayoutProfileOnFirstEntry(context: LayoutCommandContext): void {
  if (profileAppliedThisRun) return;
  profileAppliedThisRun = true;
  const id = useLayoutProfileStore.getState().activeProfileId;
  if (id !== null && findLayoutProfile(id) !== undefined) chooseLayoutProfile(context, id);
}

