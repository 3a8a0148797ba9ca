import { act, createEvent, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { FfmpegStatus } from "../../bridge";
import { closeFfmpegSetup, useFfmpegSetupStore } from "../../ffmpeg";
import { onProjectOutputWritten, type OutputAsset, setActiveWorkflowPath, setActiveWorkflowPathProvider } from "../../model";
import { outputRecords, useOutputsStore } from "../../outputs";
import { useSettingsStore } from "../../shell";
import { recordStatusPosts, type StatusLineRecord } from "../../shell/app/testing/statusLines";
import { connectPerTest } from "../../test/connectPerTest";
import { destinationOf, installHostMock, type HostMock } from "../../test/hostMock";
import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import type { Timeline, TimelineTrack } from "../model";
import { timelineAccess } from "../timelineAccess";
import { useTimelineStore } from "../timelineStore";
import { useTimelineCopyStore } from "./payloadDrop";
import { TimelineEditor } from "./TimelineEditor";
import { connectTimelinePorts } from "../ports";
import { studioSettings } from "../testing/timelineStore";

connectPerTest(() => connectTimelinePorts({ outputs: outputRecords(), settings: studioSettings }));

const IN_USE: FfmpegStatus = { source: "own", path: "/usr/bin/ffmpeg", version: "6.1", downloaded: false, downloadBytes: 1, found: null };
const MISSING: FfmpegStatus = { ...IN_USE, source: "none", path: null, version: null };
const FLOW = "/home/ana/Cut/Cut.zvw";
const INPUTS = "/home/ana/Cut/inputs";
// The grid is 1200 px wide from x = 0 and the tracks start at y = 100: a 12 s timeline draws 100 px a second, rows 56 px high.
const TRACKS_TOP = 100;
const rowY = (row: number) => TRACKS_TOP + row * 56 + 20;

let host: HostMock;
let statusPosts: StatusLineRecord;
let statusMessages: string[];
let announced: string[];

let stopListening: () => void = () => undefined;

function useFfmpegStatus(status: FfmpegStatus): void {
  host.reply("ffmpeg_status", status);
  useFfmpegSetupStore.setState({ setupOpen: false, status });
}

beforeEach(() => {
  host = installHostMock();
  useFfmpegStatus(IN_USE);
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(FLOW);
  // Without the magnet V1 keeps drop times instead of packing from 0.
  useSettingsStore.getState().setAppearanceToggle("mainTrackMagnet", false);
  useOutputsStore.setState({ outputs: [] });
  statusPosts = recordStatusPosts();
  statusMessages = statusPosts.lines;
  announced = [];
  stopListening = onProjectOutputWritten((path) => announced.push(path));
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this.classList.contains("timeline-grid")) return new DOMRect(0, 0, 1200, 400);
    if (this.classList.contains("timeline-tracks")) return new DOMRect(0, TRACKS_TOP, 1200, 300);
    return new DOMRect(0, 0, 0, 0);
  });
});

afterEach(() => {
  statusPosts.stop();
  stopListening();
});

function show(timeline: Timeline): void {
  act(() => useTimelineStore.getState().loadTimeline(timeline));
  render(<TimelineEditor />);
}

const clipsOf = (trackId: string) => useTimelineStore.getState().timeline.tracks.find((track) => track.id === trackId)!.clips;
const trackElement = (trackId: string) => document.querySelector(`[data-track-id="${trackId}"]`)!;
const settle = () => act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));

describe("files dropped from the desktop", () => {
  const file = (name: string, type: string) => new File([`bytes of ${name}`], name, { type });

  /** A drop's transfer as the window hands it over: files with their types, no paths. */
  function filesTransfer(...files: File[]): DataTransfer {
    return {
      types: ["Files"],
      files,
      items: files.map((entry) => ({ kind: "file", type: entry.type, getAsFile: () => entry })),
      getData: () => "",
      dropEffect: "none",
    } as unknown as DataTransfer;
  }

  /** jsdom has no DragEvent, so a drop carries its pointer position only when given one. */
  function dropFiles(trackId: string, clientX: number, ...files: File[]): void {
    const event = createEvent.drop(trackElement(trackId), { dataTransfer: filesTransfer(...files) });
    Object.defineProperty(event, "clientX", { value: clientX });
    fireEvent(trackElement(trackId), event);
  }

  /** Stores each file under a name made of its own, as content addressing would. */
  function storeByName(fail?: string): void {
    host.reply("import_workflow_bytes", (call) => {
      const [, name] = destinationOf(call, "x-workflow-import");
      if (name === fail) throw new Error("No space left on device");
      return `${INPUTS}/stored-${name}`;
    });
  }

  const start = () => timelineOf([trackOf("V1", []), trackOf("A1", [])]);

  it.each([
    ["a video", true, [file("walk.mp4", "video/mp4")]],
    ["a sound among texts", true, [file("notes.txt", "text/plain"), file("rain.wav", "audio/wav")]],
    ["only text", false, [file("notes.txt", "text/plain")]],
  ])("takes a hovering drag of %s over a track: %s", (_case, offered, files) => {
    show(start());
    const over = createEvent.dragOver(trackElement("V1"), { dataTransfer: filesTransfer(...files) });
    fireEvent(trackElement("V1"), over);
    expect(over.defaultPrevented).toBe(offered);
  });

  it("takes files hovering over a locked track, and puts them on the first unlocked track that takes them", async () => {
    storeByName();
    show(timelineOf([trackOf("V2", [clipAt("kept", 8, 2)], { locked: true }), trackOf("V1", []), trackOf("A1", [], { locked: true })]));
    const still = file("still.png", "image/png");
    const over = createEvent.dragOver(trackElement("V2"), { dataTransfer: filesTransfer(still) });
    fireEvent(trackElement("V2"), over);
    expect(over.defaultPrevented).toBe(true);
    dropFiles("V2", 200, still);
    await waitFor(() => expect(clipsOf("V1")).toHaveLength(1));
    expect(clipsOf("V2").map((clip) => clip.id)).toEqual(["kept"]);
  });

  it("stores the files, announces each, and lays them end to end from the drop time at their probed lengths", async () => {
    storeByName();
    host.reply("probe_media", (call) => ({ durationSeconds: String(call.wire?.path).endsWith(".mp4") ? 4 : null }));
    show(start());
    dropFiles("V1", 300, file("walk.mp4", "video/mp4"), file("still.png", "image/png"));
    await waitFor(() => expect(clipsOf("V1")).toHaveLength(2));
    const [walk, still] = clipsOf("V1");
    expect([walk!.startSeconds, walk!.durationSeconds, still!.startSeconds, still!.durationSeconds]).toEqual([3, 4, 7, 4]);
    expect(walk).toMatchObject({
      kind: "video",
      name: "walk.mp4",
      asset: { kind: "video", name: "walk.mp4", projectPath: `${INPUTS}/stored-walk.mp4` },
      source: { durationSeconds: 4, type: "local" },
    });
    expect(still).toMatchObject({ kind: "image", asset: { projectPath: `${INPUTS}/stored-still.png` }, source: { durationSeconds: 4, type: "local" } });
    expect(announced.sort()).toEqual([`${INPUTS}/stored-still.png`, `${INPUTS}/stored-walk.mp4`]);
    // The window gives bytes, never a path to copy from.
    expect(host.callsOf("import_workflow_dependency")).toEqual([]);
    // The picture is never probed; the video may be probed again by the clip media cache.
    const probed = new Set(host.callsOf("probe_media").map((call) => call.wire?.path));
    expect([...probed]).toEqual([`${INPUTS}/stored-walk.mp4`]);
  });

  it("puts a sound dropped with a video on the audio track, each track filling from the drop time", async () => {
    storeByName();
    host.reply("probe_media", { durationSeconds: 2 });
    show(start());
    dropFiles("V1", 100, file("a.mp4", "video/mp4"), file("b.wav", "audio/wav"), file("c.mp4", "video/mp4"));
    await waitFor(() => expect(clipsOf("V1")).toHaveLength(2));
    const names = (trackId: string) => clipsOf(trackId).map((clip) => `${clip.name}@${clip.startSeconds}-${clip.startSeconds + clip.durationSeconds}`);
    expect(names("V1")).toEqual(["a.mp4@1-3", "c.mp4@3-5"]);
    expect(names("A1")).toEqual(["b.wav@1-3"]);
  });

  it("adds no clip to the timeline of a workflow switched to while the files were probed", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    storeByName();
    let left: Timeline | undefined;
    host.reply("probe_media", (call) => {
      if (String(call.wire?.path).endsWith("stored-b.mp4") && left === undefined) {
        // The user opens another tab: its path and its timeline replace the first workflow's.
        left = useTimelineStore.getState().timeline;
        setActiveWorkflowPath("/home/ana/Other/Other.zvw");
        useTimelineStore.getState().loadTimeline(start());
      }
      return { durationSeconds: 2 };
    });
    show(start());
    dropFiles("V1", 0, file("a.mp4", "video/mp4"), file("b.mp4", "video/mp4"), file("c.mp4", "video/mp4"));
    await waitFor(() => expect(statusMessages).toEqual(["Import media failed."]));
    expect(left?.tracks[0]?.clips.map((clip) => clip.name)).toEqual(["a.mp4"]);
    expect(useTimelineStore.getState().timeline.tracks.every((track) => track.clips.length === 0)).toBe(true);
    expect(logged.mock.calls.some(([, error]) => String(error).includes("Workflow changed during import."))).toBe(true);
  });

  it("adds images without asking for FFmpeg, even when it is missing", async () => {
    useFfmpegStatus(MISSING);
    storeByName();
    show(start());
    dropFiles("V1", 0, file("one.png", "image/png"), file("two.jpg", "image/jpeg"));
    await waitFor(() => expect(clipsOf("V1")).toHaveLength(2));
    expect(useFfmpegSetupStore.getState().setupOpen).toBe(false);
    expect(host.callsOf("probe_media")).toEqual([]);
  });

  it("stores nothing when a dropped video needs FFmpeg and its setup is declined", async () => {
    useFfmpegStatus(MISSING);
    storeByName();
    show(start());
    dropFiles("V1", 0, file("one.png", "image/png"), file("walk.mp4", "video/mp4"));
    await waitFor(() => expect(useFfmpegSetupStore.getState().setupOpen).toBe(true));
    act(() => closeFfmpegSetup());
    await settle();
    // A drop that went on would now be copying or would have called the import.
    expect(useTimelineCopyStore.getState().copying).toBe(0);
    expect(host.callsOf("import_workflow_bytes")).toEqual([]);
    expect(clipsOf("V1")).toEqual([]);
  });

  it("reports a failed import, adds no clip and keeps and announces the file already stored", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    storeByName("two.png");
    show(start());
    dropFiles("V1", 0, file("one.png", "image/png"), file("two.png", "image/png"));
    await waitFor(() => expect(statusMessages).toEqual(["Import media failed."]));
    expect(logged.mock.calls.some(([first]) => first === "[Timeline] Import media failed")).toBe(true);
    expect(announced).toEqual([`${INPUTS}/stored-one.png`]);
    expect(host.calls.some((call) => call.command.startsWith("delete"))).toBe(false);
    expect(clipsOf("V1")).toEqual([]);
    expect(document.querySelector(".timeline-copy-overlay")).toBeNull();
  });
});

describe("output wires released over the timeline", () => {
  const outputs: OutputAsset[] = [
    { id: "still", kind: "image", name: "still.png", path: "/home/ana/Cut/outputs/still.png" },
    { id: "film", kind: "video", name: "film.mp4", path: "/home/ana/Cut/outputs/film.mp4", metadata: { durationSeconds: 3 } },
    { id: "song", kind: "audio", name: "song.mp3", path: "/home/ana/Cut/outputs/song.mp3" },
    { id: "caption", kind: "text", name: "caption.txt", metadata: { text: "Hello" } },
  ];
  const locked = (track: TimelineTrack): TimelineTrack => ({ ...track, locked: true });
  /** A wire released at a window point, handed over as the workflow hands it. */
  const dropOutputOnTimeline = (clientX: number, clientY: number, outputId?: string) =>
    timelineAccess().dropOutput(outputId === undefined ? { clientX, clientY } : { clientX, clientY, outputId });

  beforeEach(() => {
    useOutputsStore.setState({ outputs });
    host.reply("import_workflow_dependency", (call) => `${INPUTS}/copied-${String(call.wire?.name)}`);
  });

  it.each([
    ["an image over locked video tracks", [locked(trackOf("V2", [])), locked(trackOf("V1", [])), trackOf("A1", [])], "still", "The tracks that take this are locked."],
    ["a text output", [trackOf("V1", []), trackOf("A1", [])], "caption", "This output has no image, video or audio to put on the timeline yet."],
    ["a port that made nothing yet", [trackOf("V1", []), trackOf("A1", [])], undefined, "This output has no image, video or audio to put on the timeline yet."],
    ["a sound where no track takes sound", [trackOf("V1", [])], "song", "This output has no image, video or audio to put on the timeline yet."],
  ])("refuses %s and says why", async (_case, tracks, outputId, message) => {
    show(timelineOf(tracks));
    act(() => dropOutputOnTimeline(500, rowY(0), outputId));
    await settle();
    expect(statusMessages).toEqual([message]);
    expect(host.callsOf("import_workflow_dependency")).toEqual([]);
    expect(useTimelineStore.getState().timeline.tracks.every((track) => track.clips.length === 0)).toBe(true);
  });

  it("puts a video wired over A1 on the first unlocked video track, without asking for FFmpeg", async () => {
    useFfmpegStatus(MISSING);
    show(timelineOf([locked(trackOf("V2", [])), trackOf("V1", [clipAt("first", 0, 2)]), trackOf("A1", [])]));
    act(() => dropOutputOnTimeline(450, rowY(2), "film"));
    await waitFor(() => expect(clipsOf("V1")).toHaveLength(2));
    // FFmpeg is missing and its setup is never answered here: a drop that asked for it would still be waiting.
    // (The clip media cache offers the setup on its own, so the dialog being open proves nothing either way.)
    expect(clipsOf("V1")[1]).toMatchObject({ kind: "video", startSeconds: 4.5, durationSeconds: 3, asset: { path: `${INPUTS}/copied-film.mp4` } });
    expect(statusMessages).toEqual([]);
  });

  it.each([
    ["on the track under the pointer", rowY(1), "V1"],
    ["on the first track when the pointer is below the last", rowY(7), "V2"],
  ])("puts a wired image %s, at a time kept on the axis", async (_case, clientY, trackId) => {
    show(timelineOf([trackOf("V2", [clipAt("top", 0, 2)]), trackOf("V1", []), trackOf("A1", [])]));
    act(() => dropOutputOnTimeline(5000, clientY, "still"));
    await waitFor(() => expect(clipsOf(trackId).filter((clip) => clip.kind === "image")).toHaveLength(1));
    expect(clipsOf(trackId).find((clip) => clip.kind === "image")).toMatchObject({ startSeconds: 12, durationSeconds: 4 });
  });
});
