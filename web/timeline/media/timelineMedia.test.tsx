import { act, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FfmpegStatus, TimelineMediaCacheResult } from "../../bridge";
import { closeFfmpegSetup, useFfmpegSetupStore } from "../../ffmpeg";
import { setActiveWorkflowPath, setActiveWorkflowPathProvider } from "../../model";
import { useOutputsStore } from "../../outputs";
import { useSettingsStore } from "../../shell";
import { deferred } from "../../test/deferred";
import { MOCK_ASSET_ORIGIN, fileBytesReply, installHostMock, type HostMock, type RecordedCall } from "../../test/hostMock";
import { TimelineEditor } from "../editor/TimelineEditor";
import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import { findTimelineClip, type Timeline, type TimelineClip } from "../model";
import { useTimelineStore } from "../timelineStore";
import { ClipMedia } from "./ClipMedia";
import { clipStill } from "./clipPictures";
import { useMediaCacheStore } from "./mediaCacheStore";
import { frameCountForDuration, peakCountForDuration } from "./mediaKeys";

const IN_USE: FfmpegStatus = { source: "own", path: "/usr/bin/ffmpeg", version: "6.1", downloaded: false, downloadBytes: 1, found: null };
const NOT_SET_UP: FfmpegStatus = { ...IN_USE, source: "none", path: null, version: null };
const FLOW = "/home/ana/Cut/Cut.zvw";
const CACHE = "/home/ana/Cut/outputs/timeline";
const asset = (path: string) => `${MOCK_ASSET_ORIGIN}/${encodeURIComponent(path)}`;

let host: HostMock;
/** Probed lengths by media path; a path missing here probes without a length. */
let lengths: Record<string, number>;
let gridWidth: number;

function cacheReply(call: RecordedCall): TimelineMediaCacheResult {
  const request = call.wire?.request as { kind: string; path: string };
  const stem = request.path.split("/").at(-1)!;
  const reply: TimelineMediaCacheResult = { cacheKey: "0123456789abcdef", path: request.path, posterPath: null, thumbnailStripPath: null, waveformPeakPath: null, waveformPath: null, warning: null };
  if (request.kind === "image") return { ...reply, posterPath: request.path, thumbnailStripPath: request.path };
  if (request.kind === "video") Object.assign(reply, { posterPath: `${CACHE}/thumbnails/${stem}-poster.jpg`, thumbnailStripPath: `${CACHE}/thumbnails/${stem}-strip.jpg` });
  return { ...reply, waveformPeakPath: `${CACHE}/waveforms/${stem}-peaks.json` };
}

function peaksFile(peaks: number[]) {
  const bytes = new TextEncoder().encode(JSON.stringify({ channels: 1, peakCount: peaks.length, peaks, sampleRate: 2000, samplesPerPeak: 4, schemaVersion: 1 }));
  return fileBytesReply("k-peaks.json", bytes, "application/json");
}

const requests = () => host.callsOf("prepare_timeline_media_cache").map((call) => call.wire?.request as Record<string, unknown>);
const requestedPaths = () => requests().map((request) => request.path);
const clipElement = (id: string) => document.querySelector<HTMLElement>(`[data-clip-id="${id}"]`)!;
const clipNow = (id: string): TimelineClip => findTimelineClip(useTimelineStore.getState().timeline, id)!.clip;
const settle = () => act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));

function show(timeline: Timeline) {
  act(() => useTimelineStore.getState().loadTimeline(timeline));
  return render(<TimelineEditor />);
}

beforeEach(() => {
  host = installHostMock();
  lengths = {};
  gridWidth = 1200;
  host.reply("ffmpeg_status", IN_USE);
  host.reply("probe_media", (call) => ({ durationSeconds: lengths[String(call.wire?.path)] ?? null }));
  host.reply("prepare_timeline_media_cache", cacheReply);
  host.reply("read_output_file", peaksFile([0.1, 0.5, 1, 0.25]));
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  closeFfmpegSetup();
  useFfmpegSetupStore.setState({ setupOpen: false, status: IN_USE });
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(FLOW);
  useSettingsStore.getState().setAppearanceToggle("timelineWaveforms", true);
  useOutputsStore.setState({ outputs: [] });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    return this.classList.contains("timeline-grid") ? new DOMRect(0, 0, gridWidth, 400) : new DOMRect(0, 0, 0, 0);
  });
});

describe("strip and waveform sizes", () => {
  it.each([
    [1, 4, 640],
    [10, 5, 640],
    [100, 50, 4096],
    [600, 120, 12000],
  ])("a %d s medium asks for %d tiles and %d peaks", (seconds, frames, peaks) => {
    expect(frameCountForDuration(seconds)).toBe(frames);
    expect(peakCountForDuration(seconds)).toBe(peaks);
  });
});

describe("media cache requests", () => {
  it("asks once per media file, with the workflow's path, the counts of its length and no clip id", async () => {
    lengths["/media/film.mp4"] = 10;
    const shared = { asset: { kind: "video" as const, path: "/media/film.mp4" } };
    show(timelineOf([trackOf("V1", [clipAt("a", 0, 2, shared), clipAt("b", 2, 2, shared), clipAt("c", 4, 2, shared)]), trackOf("A1", [])]));
    await waitFor(() => expect(useMediaCacheStore.getState().entries["video|/media/film.mp4"]?.status).toBe("ready"));
    expect(requests()).toEqual([{ durationSeconds: 10, frameCount: 5, kind: "video", path: "/media/film.mp4", waveformPeakCount: 640, workflowPath: FLOW }]);
    expect(host.callsOf("probe_media")).toHaveLength(1);
    expect(useMediaCacheStore.getState().entries["video|/media/film.mp4"]).toEqual({
      status: "ready",
      durationSeconds: 10,
      frameCount: 5,
      thumbnailUrl: asset(`${CACHE}/thumbnails/film.mp4-strip.jpg`),
      waveformPeaks: [0.1, 0.5, 1, 0.25],
    });
  });

  it("sends null for the workflow and no counts when there is no workflow and the probe knows no length", async () => {
    setActiveWorkflowPath(null);
    show(timelineOf([trackOf("V1", []), trackOf("A1", [clipAt("song", 0, 3, { kind: "audio", asset: { kind: "audio", projectPath: "project|/p|song.wav", path: "/p/song.wav" } })])]));
    await waitFor(() => expect(requests()).toHaveLength(1));
    expect(requests()[0]).toEqual({ kind: "audio", path: "project|/p|song.wav", workflowPath: null });
  });

  it("drops a key whose clips left and asks again when one comes back", async () => {
    show(timelineOf([trackOf("V1", [clipAt("a", 0, 2), clipAt("b", 2, 2)]), trackOf("A1", [])]));
    await waitFor(() => expect(requestedPaths()).toEqual(["/media/a.mp4", "/media/b.mp4"]));
    act(() => useTimelineStore.getState().removeClip("a"));
    expect(Object.keys(useMediaCacheStore.getState().entries)).toEqual(["video|/media/b.mp4"]);
    act(() => useTimelineStore.getState().undo());
    await waitFor(() => expect(requestedPaths()).toEqual(["/media/a.mp4", "/media/b.mp4", "/media/a.mp4"]));
    act(() => useTimelineStore.getState().moveClip("b", "V1", 6));
    await settle();
    expect(requests()).toHaveLength(3);
  });

  it("keeps video and audio waiting while the FFmpeg status is unknown, but not images", async () => {
    const status = deferred<FfmpegStatus>();
    host.reply("ffmpeg_status", () => status.promise);
    useFfmpegSetupStore.setState({ status: undefined });
    const still = clipAt("still", 0, 2, { kind: "image", asset: { kind: "image", path: "/media/still.png" } });
    show(timelineOf([trackOf("V1", [still, clipAt("film", 2, 2)]), trackOf("A1", [])]));
    await waitFor(() => expect(requestedPaths()).toEqual(["/media/still.png"]));
    expect(host.callsOf("probe_media")).toEqual([]);
    await act(async () => status.resolve(IN_USE));
    await waitFor(() => expect(requestedPaths()).toEqual(["/media/still.png", "/media/film.mp4"]));
  });

  it("offers the FFmpeg setup once per run when FFmpeg is missing and asks nothing for those files", async () => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    useFfmpegSetupStore.setState({ status: NOT_SET_UP });
    const still = clipAt("still", 0, 2, { kind: "image", asset: { kind: "image", path: "/media/still.png" } });
    const timeline = timelineOf([trackOf("V1", [still, clipAt("film", 2, 2)]), trackOf("A1", [])]);
    const first = show(timeline);
    await waitFor(() => expect(useFfmpegSetupStore.getState().setupOpen).toBe(true));
    act(() => closeFfmpegSetup());
    first.unmount();
    show(timeline);
    // The new editor asks for the image again; the setup is not offered again.
    await waitFor(() => expect(requestedPaths()).toEqual(["/media/still.png", "/media/still.png"]));
    await settle();
    expect(useFfmpegSetupStore.getState().setupOpen).toBe(false);
    expect(host.callsOf("probe_media")).toEqual([]);
  });

  it("logs a failed preparation, draws the clip without pictures and does not ask again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.fail("prepare_timeline_media_cache", "ffmpeg:missing");
    show(timelineOf([trackOf("V1", [clipAt("film", 0, 2)]), trackOf("A1", [])]));
    await waitFor(() => expect(useMediaCacheStore.getState().entries["video|/media/film.mp4"]?.status).toBe("failed"));
    expect(error).toHaveBeenCalledWith("[Timeline] Failed to prepare media cache", "ffmpeg:missing");
    expect(clipElement("film").querySelector(".clip-pictures, .clip-waveform, .clip-media-preparing")).toBeNull();
    act(() => useTimelineStore.getState().moveClip("film", "V1", 3));
    await settle();
    expect(requests()).toHaveLength(1);
  });

  it("shows the clip preparing, then its pictures without a waveform when the peaks cannot be read", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const reply = deferred<TimelineMediaCacheResult>();
    host.reply("prepare_timeline_media_cache", () => reply.promise);
    host.fail("read_output_file", "Failed to read 'film.mp4-peaks.json': gone");
    show(timelineOf([trackOf("V1", [clipAt("film", 0, 2)]), trackOf("A1", [])]));
    expect(await screen.findByText("Preparing media...")).toBeTruthy();
    await act(async () => reply.resolve(cacheReply(host.lastCall("prepare_timeline_media_cache"))));
    await waitFor(() => expect(useMediaCacheStore.getState().entries["video|/media/film.mp4"]?.status).toBe("ready"));
    expect(screen.queryByText("Preparing media...")).toBeNull();
    expect(warn).toHaveBeenCalledWith("[Timeline] Failed to read waveform peaks", "Failed to read 'film.mp4-peaks.json': gone");
    expect(clipElement("film").querySelector(".clip-strip-cell")).not.toBeNull();
    expect(clipElement("film").querySelector(".clip-waveform")).toBeNull();
  });
});

describe("length fitting", () => {
  it("fits an untouched clip to its media once, without an undo step, and keeps a later trim", async () => {
    lengths["/media/long.mp4"] = 4;
    const reply = deferred<TimelineMediaCacheResult>();
    host.reply("prepare_timeline_media_cache", () => reply.promise);
    show(timelineOf([trackOf("V1", [clipAt("long", 0, 5)]), trackOf("A1", [])]));
    await waitFor(() => expect(clipNow("long").durationSeconds).toBe(4));
    expect(useTimelineStore.getState().undoStack).toEqual([]);
    act(() => useTimelineStore.getState().updateClip("long", { durationSeconds: 5 }));
    await act(async () => reply.resolve(cacheReply(host.lastCall("prepare_timeline_media_cache"))));
    await waitFor(() => expect(useMediaCacheStore.getState().entries["video|/media/long.mp4"]?.status).toBe("ready"));
    expect(clipNow("long").durationSeconds).toBe(5);
  });

  it("leaves clips at another speed, with an in point, of images, or already as long alone", async () => {
    Object.assign(lengths, { "/media/fast.mp4": 4, "/media/cut.mp4": 4, "/media/near.mp4": 4.04 });
    const clips = [
      clipAt("fast", 0, 5, { speed: 2 }),
      clipAt("cut", 5, 5, { sourceInFrame: 24 }),
      clipAt("near", 10, 4),
      clipAt("still", 15, 5, { kind: "image", asset: { kind: "image", path: "/media/still.png" } }),
    ];
    show(timelineOf([trackOf("V2", clips), trackOf("V1", []), trackOf("A1", [])]));
    await waitFor(() => expect(Object.values(useMediaCacheStore.getState().entries).map((entry) => entry.status)).toEqual(["ready", "ready", "ready", "ready"]));
    expect(["fast", "cut", "near", "still"].map((id) => clipNow(id).durationSeconds)).toEqual([5, 5, 4, 5]);
  });
});

describe("remote media", () => {
  it("downloads a remote-only clip once across redraws and points the clip at the file", async () => {
    const stored = "/home/ana/Cut/outputs/web.mp4";
    host.reply("download_output_media", (call) => ({
      file: { path: stored, name: String(call.wire?.name), kind: "video", sizeBytes: 99 },
      mimeType: "video/mp4",
      sha256: "ab".repeat(32),
    }));
    const remote = clipAt("web", 0, 2, { asset: { kind: "video", name: "web.mp4", outputId: "out-7", url: "https://cdn.example/web.mp4", metadata: { remoteTaskId: "t1" } } });
    show(timelineOf([trackOf("V1", [remote]), trackOf("A1", [])]));
    act(() => useTimelineStore.getState().setPlayheadSeconds(1));
    act(() => useTimelineStore.getState().moveClip("web", "V1", 1, { recordHistory: false }));
    await waitFor(() => expect(clipNow("web").asset?.path).toBe(stored));
    expect(host.callsOf("download_output_media").map((call) => [call.wire?.url, call.wire?.name, call.wire?.workflowPath])).toEqual([
      ["https://cdn.example/web.mp4", "web.mp4", FLOW],
    ]);
    expect(clipNow("web").asset).toEqual({ kind: "video", name: "web.mp4", outputId: "out-7", path: stored, url: asset(stored), metadata: { remoteTaskId: "t1" } });
    expect(useTimelineStore.getState().undoStack).toEqual([]);
    // Now local, the file goes to the media cache like any other.
    await waitFor(() => expect(requestedPaths()).toEqual([stored]));
  });

  it("names a clip without an output after the clip and tries it only once when the download fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    host.fail("download_output_media", "Download failed (HTTP 404).");
    const remote = clipAt("web", 0, 2, { kind: "image", asset: { kind: "image", metadata: { thumbnailUrl: "https://cdn.example/t.jpg" } } });
    show(timelineOf([trackOf("V1", [remote]), trackOf("A1", [])]));
    await waitFor(() => expect(host.callsOf("download_output_media")).toHaveLength(1));
    act(() => useTimelineStore.getState().moveClip("web", "V1", 1));
    await settle();
    expect(host.callsOf("download_output_media")).toHaveLength(1);
    expect(clipNow("web").asset?.path).toBeUndefined();
    // Its picture comes from the output's frame meanwhile.
    expect(clipElement("web").querySelector<HTMLElement>(".clip-still")!.style.backgroundImage).toBe('url("https://cdn.example/t.jpg")');
  });
});

describe("clip drawing", () => {
  it("shows the tiles of a clip's whole media across its 78 px cells", async () => {
    // A 10 s clip in a 12 s timeline on a 468 px axis is 390 px wide.
    gridWidth = 468;
    lengths["/media/film.mp4"] = 10;
    show(timelineOf([trackOf("V1", [clipAt("film", 0, 10)]), trackOf("A1", [])]));
    await waitFor(() => expect(clipElement("film").querySelectorAll(".clip-strip-cell")).toHaveLength(5));
    const cells = [...clipElement("film").querySelectorAll<HTMLElement>(".clip-strip-cell")];
    expect(cells.map((cell) => cell.dataset.tile)).toEqual(["0", "1", "2", "3", "4"]);
    expect(cells.map((cell) => cell.style.backgroundPosition)).toEqual(["0% 0px", "25% 0px", "50% 0px", "75% 0px", "100% 0px"]);
    expect(cells[0]!.style.backgroundSize).toBe("500% 100%");
  });

  it("draws at most 100 cells, each still at its own time, on a very wide clip", () => {
    const film = clipAt("film", 0, 600);
    useMediaCacheStore.setState({
      entries: { "video|/media/film.mp4": { status: "ready", durationSeconds: 600, frameCount: 120, thumbnailUrl: "strip.jpg" } },
      axisWidthPx: 15600,
    });
    render(<ClipMedia clip={film} widthPercent={100} fps={24} />);
    const cells = document.querySelectorAll<HTMLElement>(".clip-strip-cell");
    expect(cells).toHaveLength(100);
    // Cell 99 starts 7,722 px in: 49.5 % of the media.
    expect(cells[99]!.dataset.tile).toBe("59");
  });

  it("draws the waveform under the volume line and hides it with the waveforms setting", async () => {
    lengths["/media/film.mp4"] = 2;
    show(timelineOf([trackOf("V1", [clipAt("film", 0, 2)]), trackOf("A1", [])]));
    await waitFor(() => expect(clipElement("film").querySelector(".clip-waveform path")).not.toBeNull());
    const area = clipElement("film").querySelector(".clip-waveform-area")!;
    // Painted first, so the volume line stays on top of it.
    expect(area.compareDocumentPosition(clipElement("film").querySelector(".clip-volume-area")!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(document.querySelector(".timeline-dock")!.classList.contains("hide-waveforms")).toBe(false);
    act(() => useSettingsStore.getState().setAppearanceToggle("timelineWaveforms", false));
    expect(document.querySelector(".timeline-dock")!.classList.contains("hide-waveforms")).toBe(true);
    expect(clipElement("film").querySelector(".clip-waveform")).toBeNull();
  });

  it.each([
    ["the cached picture first", { status: "ready", thumbnailUrl: "cached.jpg" }, { thumbnailUrl: "thumb.jpg" }, "cached.jpg"],
    ["the output's thumbnail", undefined, { thumbnailUrl: "thumb.jpg", firstFrameUrl: "first.jpg" }, "thumb.jpg"],
    ["the first frame", undefined, { firstFrameUrl: "first.jpg", lastFrameUrl: "last.jpg" }, "first.jpg"],
    ["the last frame", undefined, { lastFrameUrl: "last.jpg" }, "last.jpg"],
    ["nothing for a video without frames", undefined, {}, undefined],
  ] as const)("takes %s as a clip's still", (_, entry, metadata, still) => {
    const clip = clipAt("c", 0, 2, { asset: { kind: "video", url: "https://cdn.example/c.mp4", metadata } });
    expect(clipStill(clip, entry)).toBe(still);
  });

  it("takes an image's own address when nothing else shows it", () => {
    const clip = clipAt("c", 0, 2, { kind: "image", asset: { kind: "image", url: "https://cdn.example/c.png" } });
    expect(clipStill(clip, undefined)).toBe("https://cdn.example/c.png");
  });
});
