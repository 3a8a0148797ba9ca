import { describe, expect, it } from "vitest";

import { i18n, translate } from "../../i18n";
import type { NodeRun } from "../../model";
import { taskStatusLabels } from "./presentation";
import { runStatusText } from "./statusText";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");

describe("runStatusText", () => {
  it.each<[string, NodeRun, string, string]>([
    ["a completed run", { status: "completed", outputAssetIds: ["a"] }, "Completed", "Completed"],
    [
      "a processing run at 40 %",
      { status: "processing", progress: 40, generationStartedAt: new Date(T0).toISOString() },
      "Processing... 40%",
      "Processing...",
    ],
    ["a queued run", { status: "queued", queuePosition: 2, queueTotal: 3, progress: 5 }, "Queued 2/3 - 1 tasks ahead", "Queued 2/3 - 1 tasks ahead"],
    [
      "a download of 512 of 2048 bytes",
      { status: "processing", remoteStatus: "LOCAL_DOWNLOADING", download: { receivedBytes: 512, totalBytes: 2048 } },
      "Downloading result... 25%",
      "Downloading result...",
    ],
    [
      "a download of unknown size",
      { status: "processing", remoteStatus: "LOCAL_DOWNLOADING", download: { receivedBytes: 512, totalBytes: null } },
      "Downloading result...",
      "Downloading result...",
    ],
    ["a failed run with its code", { status: "failed", errorCode: "GENERATION_FAILED", progress: 30 }, "Failed", "Failed"],
  ])("%s", (_name, run, withProgress, without) => {
    expect(runStatusText(run, { includeProgress: true, now: T0 })).toBe(withProgress);
    expect(runStatusText(run, { now: T0 })).toBe(without);
  });

  it("reads in the language of the labels it is given", async () => {
    await i18n.changeLanguage("zh-Hant");
    try {
      const labels = taskStatusLabels(translate);
      expect(runStatusText({ status: "completed" }, { labels, includeProgress: true })).toBe(labels.completed);
      expect(labels.completed).not.toBe("Completed");
    } finally {
      await i18n.changeLanguage("en");
    }
  });
});
