// The low-disk warning: one warning dialog when the active workflow's disk
// or the cache disk has less than 1 GiB free, and the tests other modules
// make before they write (a run, a cache download, an imported dependency).

import { getStorageSpace } from "../bridge/storageCommands";
import { showWarningDialog } from "../bridge/dialogs";
import type { DiskSpace, StorageSpace } from "../bridge/types";
import { translate } from "../i18n";

const GIB = 1_073_741_824;
const DISK_SPACE_LOW = "DISK_SPACE_LOW";

export interface LowDiskWarnings {
  /** Settles when the dialog it shows, or the one already open that it joins, is closed. */
  warnIfLowDisk(): Promise<void>;
  /** Whether a run into this workflow's folder must be refused; false when nothing is known. */
  isWorkflowDiskLow(workflowPath: string | null): Promise<boolean>;
  /** For failed cache downloads: warns on the first low-disk failure of the page's life only. */
  reportDiskSpaceLow(error: unknown): void;
  /** For failed downloads the user asked for: warns each time, then refuses with a sentence. */
  refuseDownloadOnLowDisk(error: unknown): never;
}

/** The text of an error that begins with the low-disk code as a whole word. */
export function isDiskSpaceLowError(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error);
  if (!text.startsWith(DISK_SPACE_LOW)) return false;
  const next = text.charAt(DISK_SPACE_LOW.length);
  return next === "" || !/[A-Za-z0-9_]/.test(next);
}

async function storageSpaceOf(workflowPath: string | null): Promise<StorageSpace | null> {
  try {
    return await getStorageSpace(workflowPath);
  } catch {
    return null;
  }
}

/** Whether a run into this workflow's folder must be refused; a failed or unavailable query is not low. */
export async function isWorkflowDiskLow(workflowPath: string | null): Promise<boolean> {
  return (await storageSpaceOf(workflowPath))?.workflow.low ?? false;
}

function freeGigabytes(disk: DiskSpace): string {
  return ((disk.freeBytes ?? 0) / GIB).toFixed(2);
}

function lowDiskLines(space: StorageSpace): string[] {
  const lines: string[] = [];
  if (space.workflow.low) {
    lines.push(translate("storage.lowDisk.workflow", { disk: space.workflow.disk, free: freeGigabytes(space.workflow) }));
  }
  if (space.cache.low) {
    lines.push(translate("storage.lowDisk.cache", { disk: space.cache.disk, free: freeGigabytes(space.cache) }));
  }
  return lines;
}

/**
 * The warnings of one page life. `activeWorkflowPath` names the workflow
 * whose disk is checked (null: the default workflow folder's).
 */
export function createLowDiskWarnings(activeWorkflowPath: () => string | null): LowDiskWarnings {
  let openDialog: Promise<void> | null = null;
  let failureWarned = false;

  const warnIfLowDisk = async (): Promise<void> => {
    const space = await storageSpaceOf(activeWorkflowPath());
    const lines = space === null ? [] : lowDiskLines(space);
    if (lines.length === 0) return;
    // One dialog at a time: a second request waits for the open one.
    if (openDialog !== null) return openDialog;
    const message = `${lines.join("\n")}\n\n${translate("storage.lowDisk.advice")}`;
    const shown = showWarningDialog(translate("storage.lowDisk.title"), message)
      .catch((error: unknown) => console.error("[Storage] Low disk warning could not be shown", error))
      .finally(() => {
        openDialog = null;
      });
    openDialog = shown;
    return shown;
  };

  return {
    warnIfLowDisk,
    isWorkflowDiskLow,
    reportDiskSpaceLow: (error) => {
      if (!isDiskSpaceLowError(error) || failureWarned) return;
      failureWarned = true;
      void warnIfLowDisk();
    },
    refuseDownloadOnLowDisk: (error) => {
      if (!isDiskSpaceLowError(error)) throw error;
      void warnIfLowDisk();
      throw new Error(translate("storage.lowDisk.downloadRefused"));
    },
  };
}
