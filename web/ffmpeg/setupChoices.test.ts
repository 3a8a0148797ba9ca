import { describe, expect, it } from "vitest";

import type { FfmpegStatus } from "../bridge/types";
import { downloadMegabytes, idleChoices, sourceLabel } from "./setupChoices";
import { FOUND_ON_PATH, NOT_SET_UP, OWN_BESIDE_STUDIO, STUDIO_COPY } from "./testing/statuses";

const OWN_ALONE: FfmpegStatus = { ...OWN_BESIDE_STUDIO, downloaded: false };

describe("what the idle view offers", () => {
  it.each([
    { name: "an unknown status", status: undefined, label: "ffmpeg.none", none: true, offerStudio: false, offerDownload: false },
    { name: "a failed status call", status: null, label: "ffmpeg.none", none: true, offerStudio: false, offerDownload: false },
    { name: "no FFmpeg", status: NOT_SET_UP, label: "ffmpeg.none", none: true, offerStudio: false, offerDownload: true },
    { name: "one found on this computer", status: FOUND_ON_PATH, label: "ffmpeg.none", none: true, offerStudio: false, offerDownload: true },
    { name: "Studio's copy", status: STUDIO_COPY, label: "ffmpeg.studio", none: false, offerStudio: false, offerDownload: false },
    { name: "the user's own beside Studio's copy", status: OWN_BESIDE_STUDIO, label: "ffmpeg.own", none: false, offerStudio: true, offerDownload: false },
    { name: "the user's own alone", status: OWN_ALONE, label: "ffmpeg.own", none: false, offerStudio: false, offerDownload: true },
  ])("with $name", ({ status, label, none, offerStudio, offerDownload }) => {
    expect(sourceLabel(status)).toBe(label);
    expect(idleChoices(status)).toEqual({ none, offerStudio, offerDownload });
  });

  it("rounds the download's size to whole megabytes, 0 while the status is unknown", () => {
    expect(downloadMegabytes(NOT_SET_UP)).toBe(35);
    expect(downloadMegabytes({ ...NOT_SET_UP, downloadBytes: 1572864 })).toBe(2);
    expect(downloadMegabytes({ ...NOT_SET_UP, downloadBytes: 1572863 })).toBe(1);
    expect(downloadMegabytes(null)).toBe(0);
    expect(downloadMegabytes(undefined)).toBe(0);
  });
});
