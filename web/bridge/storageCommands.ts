// Storage settings, disk space and the workspace session file.

import { invokeCommand, isDesktopApp, resolveDirectory } from "./host";
import { joinPath } from "./paths";
import type { ResolvedStorageSettings, StorageSettingsUpdate, StorageSpace } from "./types";

export const BROWSER_PREVIEW_SETTINGS_PATH = "browser-preview";
// Stands in for the Documents folder when the browser preview has no shell to ask.
export const BROWSER_PREVIEW_DOCUMENTS_FOLDER = "~/Documents";

export async function readWorkspaceSession(): Promise<string | null> {
  if (!isDesktopApp()) {
    return null;
  }
  const text = await invokeCommand<string | null>("read_workspace_session");
  return typeof text === "string" ? text : null;
}

export async function writeWorkspaceSession(content: string): Promise<void> {
  if (!isDesktopApp()) {
    return;
  }
  await invokeCommand<null>("write_workspace_session", { content });
}

export async function getAppStorageSettings(): Promise<ResolvedStorageSettings> {
  if (isDesktopApp()) {
    return invokeCommand<ResolvedStorageSettings>("get_app_storage_settings");
  }
  let documents: string;
  try {
    documents = await resolveDirectory("document");
  } catch {
    documents = BROWSER_PREVIEW_DOCUMENTS_FOLDER;
  }
  return {
    cacheDir: joinPath(documents, "ZUVI Studio/Cache"),
    cacheLimitGb: 1,
    defaultWorkflowDir: joinPath(documents, "ZUVI Studio/Workflows"),
    outputMode: "workflowSidecar",
    settingsPath: BROWSER_PREVIEW_SETTINGS_PATH,
    tempDir: joinPath(documents, "ZUVI Studio/Temp"),
  };
}

export async function updateAppStorageSettings(update: StorageSettingsUpdate): Promise<ResolvedStorageSettings> {
  if (!isDesktopApp()) {
    return { ...update, settingsPath: BROWSER_PREVIEW_SETTINGS_PATH };
  }
  return invokeCommand<ResolvedStorageSettings>("update_app_storage_settings", { update });
}

/** Free space of the workflow's disk (the default workflow folder's without a path) and the cache's. */
export async function getStorageSpace(workflowPath?: string | null): Promise<StorageSpace | null> {
  if (!isDesktopApp()) {
    return null;
  }
  return invokeCommand<StorageSpace>("storage_space", { workflowPath: workflowPath ?? null });
}
