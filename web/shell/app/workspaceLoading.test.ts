import { afterEach, describe, expect, it } from "vitest";

import type { StoppedWork } from "../../bridge";
import { i18n, translate } from "../../i18n";
import { statusLineText } from "./statusLineStore";
import { createStudioRun } from "./studioRun";
import { takeLoadedStatus } from "./workspaceLoading";

const NONE: StoppedWork = { timelineExports: 0, mediaDownloads: 0, ffmpegDownloads: 0, updateDownloads: 0 };

/** The status line's text once the studio shows, for a run that reloaded after stopping `stopped` (or none). */
function loadedText(stopped: StoppedWork | null, sessionRestored: boolean): string {
  const run = createStudioRun(stopped);
  run.sessionRestored = sessionRestored;
  return statusLineText(takeLoadedStatus(run), translate);
}

describe("the status once the studio shows", () => {
  afterEach(async () => {
    await i18n.changeLanguage("en");
  });

  it.each<[string, StoppedWork | null, boolean, string]>([
    ["a usual start with a session", null, true, "Previous workspace restored"],
    ["a usual start without one", null, false, "Workspace loaded"],
    [
      "a reload that stopped nothing",
      NONE,
      true,
      "The window stopped unexpectedly and was reloaded. Previous workspace restored",
    ],
    [
      "a reload that stopped the export, the session unread",
      { ...NONE, timelineExports: 1 },
      false,
      "The window stopped unexpectedly and was reloaded; the timeline export was stopped. Workspace loaded",
    ],
    [
      "one download",
      { ...NONE, mediaDownloads: 1 },
      true,
      "The window stopped unexpectedly and was reloaded; 1 media download was stopped. Previous workspace restored",
    ],
    [
      "the export and two downloads",
      { ...NONE, timelineExports: 1, mediaDownloads: 2 },
      true,
      "The window stopped unexpectedly and was reloaded; the timeline export and 2 media downloads were stopped. Previous workspace restored",
    ],
    [
      "every kind",
      { timelineExports: 1, mediaDownloads: 3, ffmpegDownloads: 1, updateDownloads: 1 },
      true,
      "The window stopped unexpectedly and was reloaded; the timeline export, 3 media downloads, the FFmpeg download and the update download were stopped. Previous workspace restored",
    ],
  ])("%s", (_name, stopped, restored, text) => {
    expect(loadedText(stopped, restored)).toBe(text);
  });

  it("reads in Traditional Chinese", async () => {
    await i18n.changeLanguage("zh-Hant");
    expect(loadedText({ ...NONE, timelineExports: 1, mediaDownloads: 2 }, true)).toBe(
      "視窗意外停止，已重新載入；1 項時間軸匯出及 2 項媒體下載已停止。已還原上次的工作區",
    );
    expect(loadedText({ ...NONE, timelineExports: 1, mediaDownloads: 2, updateDownloads: 1 }, false)).toBe(
      "視窗意外停止，已重新載入；1 項時間軸匯出、2 項媒體下載及 1 項更新下載已停止。已載入工作區",
    );
    expect(loadedText(NONE, false)).toBe("視窗意外停止，已重新載入。已載入工作區");
  });

  it("tells of the reload once; the next entry reports the restore alone", () => {
    const run = createStudioRun({ ...NONE, mediaDownloads: 2 });
    run.sessionRestored = true;
    expect(statusLineText(takeLoadedStatus(run), translate)).toMatch(/^The window stopped unexpectedly/);
    expect(statusLineText(takeLoadedStatus(run), translate)).toBe("Previous workspace restored");
  });
});
