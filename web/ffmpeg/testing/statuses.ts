// Test support: FFmpeg statuses as the native side answers them.

import type { FfmpegStatus } from "../../bridge/types";

export const MANAGED_PATH = "/home/ana/.local/share/studio.zuvi.desktop/tools/ffmpeg/8.1.1/ffmpeg";

export const NOT_SET_UP: FfmpegStatus = {
  source: "none",
  path: null,
  version: null,
  downloaded: false,
  downloadBytes: 36842119,
  found: null,
};

export const FOUND_ON_PATH: FfmpegStatus = { ...NOT_SET_UP, found: "/usr/bin/ffmpeg" };

export const STUDIO_COPY: FfmpegStatus = {
  source: "studio",
  path: MANAGED_PATH,
  version: "8.1.1",
  downloaded: true,
  downloadBytes: 36842119,
  found: null,
};

/** The user's own FFmpeg in use while Studio's copy lies ready. */
export const OWN_BESIDE_STUDIO: FfmpegStatus = {
  source: "own",
  path: "/opt/ffmpeg/bin/ffmpeg",
  version: "7.1",
  downloaded: true,
  downloadBytes: 36842119,
  found: null,
};
