import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import type { ClipSource, DirectorClip, TimelineClip } from "../model";
import { clipAt, trackOf } from "../model/fixtures";
import { ClipInspectorCard } from "./ClipInspectorCard";
import { DirectorClipInspectorCard } from "./DirectorClipInspectorCard";

/** Each row as label → [value, tooltip]. */
function rows(container: HTMLElement): Record<string, [string, string | null]> {
  return Object.fromEntries(
    Array.from(container.querySelectorAll(".inspector-row"), (row) => {
      const value = row.querySelector("dd");
      return [row.querySelector("dt")?.textContent ?? "", [value?.textContent ?? "", value?.getAttribute("title") ?? null]];
    }),
  );
}

function clipCard(clip: TimelineClip, fps = 24) {
  const { container } = render(<ClipInspectorCard clip={clip} track={trackOf("V2", [clip], { name: "Close-ups" })} fps={fps} />);
  return { container, rows: rows(container) };
}

const OUTPUT_SOURCE: ClipSource = {
  type: "output",
  modelName: "kite-v2",
  resolution: "720p",
  durationSeconds: 75.9,
  remoteTaskId: "task-7",
  prompt: "a red kite",
};

describe("ClipInspectorCard", () => {
  it("reads the start on a 24 fps clock whatever the timeline's rate", () => {
    // Frame 45 at 30 fps is 1.5 s: 36 frames at 24 fps.
    const clip = { ...clipAt("c", 0, 2), startFrame: 45, durationFrames: 75, startSeconds: 1.5, durationSeconds: 2.5 };
    const { rows: shown } = clipCard(clip, 30);
    expect(shown.Start?.[0]).toBe("00:00:01:12");
    expect(shown.Duration?.[0]).toBe("2.5s");
    expect(shown.Track).toEqual(["V2", "Close-ups"]);
    expect(shown.Type?.[0]).toBe("Video");
  });

  it.each([
    [OUTPUT_SOURCE, "Generated"],
    [{ type: "local" } as ClipSource, "This Device"],
    [undefined, "Unknown"],
  ])("names the source %#", (source, label) => {
    expect(clipCard(clipAt("c", 0, 2, { source })).rows.Source?.[0]).toBe(label);
  });

  it("lists the source's facts, a cut clip id and output id, the range and the speed", () => {
    const id = "clip-0123456789abcdef";
    const clip = clipAt(id, 0, 2, {
      source: { ...OUTPUT_SOURCE, outputId: "output-9876543210" },
      sourceInFrame: 12,
      sourceOutFrame: 72,
      speed: 2,
    });
    const { rows: shown } = clipCard(clip);
    expect(shown).toMatchObject({
      Model: ["kite-v2", "kite-v2"],
      Resolution: ["720p", "720p"],
      "Source Duration": ["1:16", "1:16"],
      "Remote Task": ["task-7", "task-7"],
      "Clip ID": ["clip-0123456", id],
      "Source Output": ["output-98765", "output-9876543210"],
      "Source Range": ["0.5s - 3s", "0.5s - 3s"],
      Speed: ["2x", "2x"],
      Prompt: ["a red kite", "a red kite"],
    });
    expect(shown["External Task"]).toBeUndefined();
  });

  it("shows the range only with an in or out point, an in point at the start as 0s", () => {
    expect(clipCard(clipAt("c", 0, 2)).rows["Source Range"]).toBeUndefined();
    expect(clipCard(clipAt("c", 0, 2, { sourceOutSeconds: 1.5 })).rows["Source Range"]?.[0]).toBe("0s - 1.5s");
    expect(clipCard(clipAt("c", 0, 2, { speed: undefined })).rows.Speed).toBeUndefined();
  });

  it("shows the local path, else the remote URL as the cache key", () => {
    const local = clipCard(clipAt("c", 0, 2, { asset: { kind: "video", path: "/media/c.mp4", url: "https://cdn.test/c.mp4" } })).rows;
    expect(local["Local Path"]?.[0]).toBe("/media/c.mp4");
    expect(local["Cache Key"]).toBeUndefined();
    const remote = clipCard(clipAt("r", 0, 2, { asset: { kind: "video", url: "https://cdn.test/r.mp4", outputId: "out-1" } })).rows;
    expect(remote["Local Path"]).toBeUndefined();
    expect(remote["Cache Key"]?.[0]).toBe("https://cdn.test/r.mp4");
    expect(remote["Source Output"]?.[0]).toBe("out-1");
  });
});

function directorCard(director: Partial<DirectorClip>) {
  const shot: DirectorClip = { id: "director-1", name: "Shot", startSeconds: 2, durationSeconds: 3, sources: [], ...director };
  const { container } = render(<DirectorClipInspectorCard director={shot} fps={30} />);
  return { container, rows: rows(container) };
}

describe("DirectorClipInspectorCard", () => {
  it("reads a generator shot with its output kind and definition", () => {
    const { rows: shown, container } = directorCard({
      generator: { definitionId: "def-video", templateType: "video", outputKind: "video" },
      model: "Kite",
    });
    expect(container.querySelector("h3")?.textContent).toBe("Director Clip");
    expect(shown).toMatchObject({
      Type: ["Timeline Generator", "Timeline Generator"],
      Source: ["Video", "def-video"],
      Status: ["draft", "draft"],
      Start: ["00:00:02:00", "00:00:02:00"],
      Duration: ["3s", "3s"],
      Model: ["Kite", "Kite"],
      Sources: ["0 sources", "0 sources"],
    });
    expect(directorCard({ generator: { definitionId: "d", templateType: "t" } }).rows.Source?.[0]).toBe("media");
  });

  it("reads a plain shot with its sources", () => {
    const source = (id: string, name: string) => ({ id, kind: "image" as const, name, startSeconds: 0, durationSeconds: 1 });
    const { rows: shown, container } = directorCard({ status: "ready", sources: [source("s1", "Hero"), source("s2", "Sky")] });
    expect(shown.Type?.[0]).toBe("Director Clip");
    expect(shown.Source).toBeUndefined();
    expect(shown.Status?.[0]).toBe("ready");
    expect(shown.Sources?.[0]).toBe("2 sources");
    expect(container.textContent).toContain("Hero, Sky");
    expect(directorCard({ sources: [source("s1", "Hero")] }).rows.Sources?.[0]).toBe("1 source");
  });
});
