// What the setup dialog tells the user after a download or a path check failed.

import type { TextKey } from "../i18n";
import { errorText } from "../shell";

export const DOWNLOAD_CANCELLED = "ffmpeg:download-cancelled";

const NOTICES: Readonly<Record<string, TextKey>> = {
  "ffmpeg:download-busy": "ffmpeg.errors.busy",
  "ffmpeg:download-corrupt": "ffmpeg.errors.corrupt",
  "ffmpeg:download-failed": "ffmpeg.errors.failed",
  "ffmpeg:not-ffmpeg": "ffmpeg.errors.notFfmpeg",
  "ffmpeg:not-found": "ffmpeg.errors.notFound",
  "ffmpeg:unusable": "ffmpeg.errors.unusable",
};

/** The code of a rejection is its first word; a detail may follow it. */
export function rejectionCode(error: unknown): string {
  return errorText(error).split(" ")[0] ?? "";
}

/** The notice for a failure, or null when there is nothing to tell (the user cancelled). */
export function setupNotice(error: unknown): TextKey | null {
  const code = rejectionCode(error);
  if (code === DOWNLOAD_CANCELLED) return null;
  return Object.hasOwn(NOTICES, code) ? (NOTICES[code] as TextKey) : "ffmpeg.errors.failed";
}
