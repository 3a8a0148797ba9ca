// The setup dialog's calls to the native side, awaited in order: each ends
// in the step the dialog goes back to, and a status that arrived is stored.

import { pickFfmpegExecutable } from "../bridge/pickers";
import type { FfmpegStatus } from "../bridge/types";
import { storeFfmpegStatus } from "./ffmpegSetupStore";
import { IDLE, type SetupStep } from "./setupChoices";
import { DOWNLOAD_CANCELLED, rejectionCode, setupNotice } from "./setupNotice";

export interface SettledAction {
  next: SetupStep;
  /** True when the native side answered a new status. */
  stored: boolean;
}

/** Awaits a download or a check: a new status is stored, a failure becomes the notice of the idle view. */
export async function settleSetupAction(action: () => Promise<FfmpegStatus>): Promise<SettledAction> {
  try {
    storeFfmpegStatus(await action());
    return { next: IDLE, stored: true };
  } catch (error) {
    if (rejectionCode(error) !== DOWNLOAD_CANCELLED) console.error("[FFmpeg] Setup failed", error);
    const notice = setupNotice(error);
    return { next: notice === null ? IDLE : { step: "choose", notice }, stored: false };
  }
}

/** The file the user picks, or null when the picker was cancelled or failed. */
export async function pickFfmpegPath(title: string): Promise<string | null> {
  try {
    return await pickFfmpegExecutable(title);
  } catch (error) {
    console.error("[FFmpeg] Setup failed", error);
    return null;
  }
}
