// What the setup dialog offers for a status: the pure decisions of its idle
// view, apart from the view so that each case is tested without rendering.

import type { FfmpegStatus } from "../bridge/types";
import type { TextKey } from "../i18n";

export type SetupStep =
  | { step: "choose"; notice?: TextKey }
  | { step: "fetching"; fraction: number; stopping: boolean }
  | { step: "checking" };

export const IDLE: SetupStep = { step: "choose" };

const BYTES_PER_MB = 1048576;

/** The download's size in whole megabytes, as the texts show it. */
export function downloadMegabytes(status: FfmpegStatus | null | undefined): number {
  return status ? Math.round(status.downloadBytes / BYTES_PER_MB) : 0;
}

export function sourceLabel(status: FfmpegStatus | null | undefined): TextKey {
  if (!status || status.source === "none") return "ffmpeg.none";
  return status.source === "own" ? "ffmpeg.own" : "ffmpeg.studio";
}

export interface IdleChoices {
  /** No FFmpeg in use: the download is the first thing offered, and leaving is "Not now". */
  none: boolean;
  /** The user's own FFmpeg is in use while Studio's copy lies ready to go back to. */
  offerStudio: boolean;
  /** Studio's copy is not on disk yet (and the status is known). */
  offerDownload: boolean;
}

export function idleChoices(status: FfmpegStatus | null | undefined): IdleChoices {
  return {
    none: !status || status.source === "none",
    offerStudio: status?.source === "own" && status.downloaded,
    offerDownload: !!status && !status.downloaded,
  };
}
