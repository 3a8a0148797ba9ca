// What the front end knows of FFmpeg: the last status the native side gave
// and whether the setup dialog is shown. Features that need FFmpeg await
// ensureFfmpegReady; the dialog settles them when it closes.

import { create } from "zustand";

import { getFfmpegStatus } from "../bridge/mediaCommands";
import type { FfmpegStatus } from "../bridge/types";

export interface FfmpegSetupStore {
  setupOpen: boolean;
  /**
   * Absent: never asked. Null: not available (outside the desktop
   * application, or the status call failed). Else the last status.
   */
  status?: FfmpegStatus | null;
}

export const useFfmpegSetupStore = create<FfmpegSetupStore>()(() => ({ setupOpen: false }));

/** The settling functions of the ensureFfmpegReady calls waiting for the dialog to close. */
const ffmpegSetupWaiters: ((ready: boolean) => void)[] = [];

// Each write of the status takes a number; a refresh that was overtaken by a
// later write (a download's answer, say) keeps its answer out of the store.
let statusWrites = 0;

/** Stores a status the native side answered. */
export function storeFfmpegStatus(status: FfmpegStatus | null): void {
  statusWrites += 1;
  useFfmpegSetupStore.setState({ status });
}

/** Asks the native side for the FFmpeg in use and stores the answer. */
export async function refreshFfmpegStatus(): Promise<FfmpegStatus | null> {
  statusWrites += 1;
  const write = statusWrites;
  const status = await getFfmpegStatus();
  if (write === statusWrites) useFfmpegSetupStore.setState({ status });
  return status;
}

/**
 * True when FFmpeg can be used, or when its state is unknown (the feature then
 * meets the native side's own error). Without FFmpeg it opens the setup dialog
 * and answers once the dialog closes: true if FFmpeg was set up meanwhile.
 */
export async function ensureFfmpegReady(): Promise<boolean> {
  const status = await refreshFfmpegStatus();
  if (status === null || status.source !== "none") return true;
  return new Promise<boolean>((resolve) => {
    ffmpegSetupWaiters.push(resolve);
    useFfmpegSetupStore.setState({ setupOpen: true });
  });
}

export function openFfmpegSetup(): void {
  useFfmpegSetupStore.setState({ setupOpen: true });
}

/** Whether an ensureFfmpegReady call waits for the dialog. */
export function ffmpegSetupAwaited(): boolean {
  return ffmpegSetupWaiters.length > 0;
}

/** Closes the dialog and tells every waiting caller whether FFmpeg can now be used. */
export function closeFfmpegSetup(): void {
  const ready = useFfmpegSetupStore.getState().status?.source !== "none";
  useFfmpegSetupStore.setState({ setupOpen: false });
  for (const resolve of ffmpegSetupWaiters.splice(0)) resolve(ready);
}
