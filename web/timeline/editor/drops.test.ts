import { afterEach, describe, expect, it, vi } from "vitest";

import { translate } from "../../i18n";
import {
  endTimelineDrag,
  type OutputAsset,
  readTimelineDragPayload,
  startTimelineDrag,
  TIMELINE_DRAG_TYPE,
  type TimelineDragPayload,
} from "../../model";
import { installHostMock } from "../../test/hostMock";
import { clipFromDrop, directorClipFromTemplate, probeClipDuration } from "./drops";
import { chipAfter, chipBounds, chipEdgePx, numberedShots } from "./director";

/** A DataTransfer as the engine hands it over: what was set, readable by type. */
function transferOf(initial: Record<string, string> = {}): DataTransfer {
  const data = new Map(Object.entries(initial));
  return {
    effectAllowed: "none",
    get types() {
      return [...data.keys()];
    },
    getData: (type: string) => data.get(type) ?? "",
    setData: (type: string, value: string) => void data.set(type, value),
  } as unknown as DataTransfer;
}

afterEach(endTimelineDrag);

describe("the timeline drag payload", () => {
  const item: TimelineDragPayload = { kind: "project-item", mediaKind: "audio", name: "rain.wav", path: "sounds/rain.wav" };

  it("carries the payload, marks the page and keeps a text already set", () => {
    const transfer = transferOf({ "text/plain": "kept" });
    startTimelineDrag(transfer, item, "rain.wav");
    expect(transfer.effectAllowed).toBe("copyMove");
    expect(JSON.parse(transfer.getData(TIMELINE_DRAG_TYPE))).toEqual(item);
    expect(transfer.getData("text/plain")).toBe("kept");
    expect(document.body.classList.contains("studio-timeline-drag-active")).toBe(true);
    const fresh = transferOf();
    startTimelineDrag(fresh, { kind: "output", outputId: "o1" }, "clip.mp4");
    expect(fresh.getData("text/plain")).toBe("clip.mp4");
  });

  it("reads the hidden transfer through the remembered payload until the drag ends on the window", () => {
    startTimelineDrag(transferOf(), item, "rain.wav");
    expect(readTimelineDragPayload(transferOf())).toEqual(item);
    window.dispatchEvent(new Event("drop"));
    expect(readTimelineDragPayload(transferOf())).toBeNull();
    expect(document.body.classList.contains("studio-timeline-drag-active")).toBe(false);
  });

  it.each([
    ["not JSON", "{oops"],
    ["an unknown kind", JSON.stringify({ kind: "folder", path: "x" })],
    ["a project item of text", JSON.stringify({ kind: "project-item", mediaKind: "text", name: "a", path: "a" })],
    ["an output without id", JSON.stringify({ kind: "output" })],
    ["a node template, which only the graph takes", JSON.stringify({ kind: "node-template", templateType: "t2i" })],
  ])("reads %s as no payload", (_case, raw) => {
    expect(readTimelineDragPayload(transferOf({ [TIMELINE_DRAG_TYPE]: raw }))).toBeNull();
  });
});

const outputs: OutputAsset[] = [
  {
    id: "still",
    kind: "image",
    name: "still.png",
    path: "/w/outputs/still.png",
    url: "zuvi-asset://still.png",
    thumbnailUrl: "https://cdn.example/t.jpg",
    remoteTaskId: "task-1",
  },
  { id: "film", kind: "video", name: "film.mp4", path: "/w/outputs/film.mp4", metadata: { durationSeconds: 7.5 } },
  { id: "vague", kind: "video", name: "vague.mp4", url: "https://cdn.example/v.mp4" },
  { id: "note", kind: "text", name: "note.txt" },
];

describe("clips from drops", () => {
  it("makes a local clip of a project item", () => {
    expect(clipFromDrop({ kind: "project-item", mediaKind: "audio", name: "rain.wav", path: "project|/w|sounds/rain.wav" }, outputs)).toEqual({
      asset: { kind: "audio", name: "rain.wav", projectPath: "project|/w|sounds/rain.wav" },
      durationSeconds: 5,
      kind: "audio",
      name: "rain.wav",
      source: { type: "local" },
    });
  });

  it.each([
    ["still", 4],
    ["film", 7.5],
    ["vague", 5],
  ])("gives output %s %d s", (outputId, seconds) => {
    expect(clipFromDrop({ kind: "output", outputId }, outputs)?.durationSeconds).toBe(seconds);
  });

  it("keeps the output's media and generation as the clip's asset and source", () => {
    const clip = clipFromDrop({ kind: "output", outputId: "still" }, outputs);
    expect(clip?.asset).toEqual({
      id: "still",
      kind: "image",
      metadata: { remoteTaskId: "task-1", thumbnailUrl: "https://cdn.example/t.jpg" },
      name: "still.png",
      outputId: "still",
      path: "/w/outputs/still.png",
      url: "zuvi-asset://still.png",
    });
    expect(clip?.source).toMatchObject({ type: "output", outputId: "still", remoteTaskId: "task-1" });
  });

  it.each(["note", "gone"])("adds nothing for output %s", (outputId) => {
    expect(clipFromDrop({ kind: "output", outputId }, outputs)).toBeNull();
  });
});

describe("the length of a dropped file", () => {
  it.each([
    ["an image, never probed", "/w/inputs/a.png", "image", null, 4],
    ["media without a path, never probed", "", "video", null, 5],
    ["a probed video", "/w/inputs/a.mp4", "video", { durationSeconds: 4.25 }, 4.25],
    ["audio the probe finds no length for", "/w/inputs/a.wav", "audio", { durationSeconds: null }, 5],
    ["a video the probe finds empty", "/w/inputs/b.mp4", "video", { durationSeconds: 0 }, 5],
  ] as const)("gives %s its length", async (_case, path, kind, probed, seconds) => {
    const host = installHostMock();
    host.reply("probe_media", probed);
    expect(await probeClipDuration(path, kind)).toBe(seconds);
    expect(host.callsOf("probe_media").map((call) => call.wire?.path)).toEqual(probed === null ? [] : [path]);
  });

  it("logs a failed probe and uses the default length", async () => {
    const warned = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    installHostMock().fail("probe_media", "FFmpeg failed to probe media: Invalid data found when processing input");
    expect(await probeClipDuration("/w/inputs/broken.mp4", "video")).toBe(5);
    expect(warned.mock.calls.map(([first]) => first)).toEqual(["[Timeline] Media probe failed; using default duration"]);
  });
});

describe("director shots", () => {
  it.each([
    ["text_to_image", undefined, "image", 4],
    ["image_to_video", undefined, "video", 5],
    ["suno_music", "suno.music", "audio", 5],
  ])("makes a draft shot of template %s", (templateType, variantId, outputKind, seconds) => {
    const shot = directorClipFromTemplate(
      variantId === undefined ? { kind: "node-template", templateType } : { kind: "node-template", templateType, variantId },
      2.3,
      translate,
    );
    expect(shot).toMatchObject({ durationSeconds: seconds, startSeconds: 2.3, status: "draft", prompt: "", sources: [] });
    expect(shot?.generator).toMatchObject({ outputKind, templateType });
    expect(shot?.model).toBeTruthy();
    expect(shot?.name).toBeTruthy();
  });

  it.each([
    ["an unknown template", { kind: "node-template", templateType: "missing.sketch" } as const],
    ["an output", { kind: "output", outputId: "film" } as const],
    ["nothing", null],
  ])("makes none of %s", (_case, payload) => {
    expect(directorClipFromTemplate(payload, 0, translate)).toBeNull();
  });

  it("numbers shots in start order, ties by id", () => {
    const shot = (id: string, startSeconds: number) => ({ id, name: id, startSeconds, durationSeconds: 1, sources: [] });
    expect(numberedShots([shot("c", 3), shot("b", 1), shot("a", 1)]).map(({ shot: s, number }) => `${number}:${s.id}`)).toEqual([
      "01:a",
      "02:b",
      "03:c",
    ]);
  });

  it("keeps a source chip inside its shot", () => {
    const source = { startSeconds: 1, durationSeconds: 2 };
    expect(chipAfter("move", source, 5, 4)).toEqual({ startSeconds: 2, durationSeconds: 2 });
    expect(chipAfter("move", source, -5, 4)).toEqual({ startSeconds: 0, durationSeconds: 2 });
    expect(chipAfter("start", source, 5, 4)).toEqual({ startSeconds: 2.9, durationSeconds: 0.1 });
    expect(chipAfter("start", source, -5, 4)).toEqual({ startSeconds: 0, durationSeconds: 3 });
    expect(chipAfter("end", source, 5, 4)).toEqual({ startSeconds: 1, durationSeconds: 3 });
    expect(chipAfter("end", source, -5, 4)).toEqual({ startSeconds: 1, durationSeconds: 0.1 });
    expect(chipBounds({ id: "s", kind: "image", name: "s", startSeconds: 1, durationSeconds: 0.01 }, 4)).toEqual({ left: 25, width: 6 });
    expect([chipEdgePx(20), chipEdgePx(50), chipEdgePx(100)]).toEqual([8, 10, 14]);
  });
});
