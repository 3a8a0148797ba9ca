// The self-update as the studio shell runs it: a check against the update
// server through the window shell's updater, and the install of a found
// update through the application's own command, which downloads and checks
// the package's signature before anything is started.

import { createChannel, invokeCommand, isDesktopApp, isPlainObject } from "../bridge";
import { useSettingsStore, type UpdateCheckResult, type UpdateInstallProgress, type UpdateService } from "../shell";
import { updateClientId } from "./clientId";
import type { StudioUpdate, StudioUpdateEvent } from "./studioUpdate";

/** The version of the running application. */
export const CURRENT_VERSION = "0.1.70";
export const UPDATE_CHECK_TIMEOUT_MS = 15000;

export async function checkForUpdate(): Promise<UpdateCheckResult> {
  if (!isDesktopApp()) return { status: "unsupported" };
  const { check } = await import("./updaterCheck");
  const update = await check({
    headers: {
      "X-ZUVI-Client-Id": updateClientId(),
      // Read at each check: a channel changed in the settings counts from the next one.
      "X-ZUVI-Update-Channel": useSettingsStore.getState().updateChannel,
    },
    timeout: UPDATE_CHECK_TIMEOUT_MS,
  });
  if (update === null) return { status: "up-to-date", currentVersion: CURRENT_VERSION };
  return { status: "available", currentVersion: update.currentVersion || CURRENT_VERSION, version: update.version, update };
}

/** Whole percent of the download, halves upward, at most 100; null without a known size. */
export function downloadPercentage(receivedBytes: number, totalBytes: number | null): number | null {
  if (totalBytes === null || !(totalBytes > 0)) return null;
  return Math.min(100, Math.round((receivedBytes / totalBytes) * 100));
}

function isStudioUpdate(value: unknown): value is StudioUpdate {
  return isPlainObject(value) && typeof value.rid === "number" && typeof value.close === "function";
}

const byteCount = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0);

/**
 * Installs a found update and asks for the restart once the installer runs.
 * The update is closed whatever happened: it is never installed twice.
 */
export async function installStudioUpdate(
  update: unknown,
  onInstalling: () => void = () => undefined,
  onProgress: (progress: UpdateInstallProgress) => void = () => undefined,
): Promise<void> {
  if (!isStudioUpdate(update)) throw new Error("No update to install.");
  try {
    const onEvent = createChannel<StudioUpdateEvent>((message) => {
      if (message.event === "installing") {
        onInstalling();
        return;
      }
      const receivedBytes = byteCount(message.receivedBytes);
      const totalBytes = message.totalBytes === null ? null : byteCount(message.totalBytes);
      onProgress({ percentage: downloadPercentage(receivedBytes, totalBytes), receivedBytes, totalBytes });
    });
    await invokeCommand<null>("install_studio_update", { updateRid: update.rid, onEvent });
    const { relaunch } = await import("./relaunch");
    await relaunch();
  } finally {
    try {
      await update.close();
    } catch {
      // The shell may refuse to free the resource; it goes with the page.
    }
  }
}

export const updateService: UpdateService = { checkForUpdate, installStudioUpdate };
