import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { ReactFlow, ReactFlowProvider } from "@xyflow/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { type NodeRun, type OutputAsset, setActiveWorkflowPath } from "../../model";
import { useOutputsStore } from "../../outputs";
import { useSettingsStore } from "../../shell";
import type { HostMock } from "../../test/hostMock";
import { installLayoutShims } from "../StudioNode/testing/graphCanvas";
import { installWorkflowHost } from "../testing/workflowHost";
import { computePeaks, peakCountFor, spectrumBars, frequencyLabel, PEAKS_BEFORE_MEASURE } from "./audioAnalysis";
import { lyricMarks } from "./lyricsLines";
import { NodeMediaPreview, type NodeMediaPreviewProps } from "./NodeMediaPreview";
import { matchingCloudOutput, recoveredFromCloud } from "./useLyricsRecovery";
import { PLAYBACK_MEMORY_LIMIT, hasPlayback, readPlayback, resetPlaybackMemory, writePlayback } from "./playbackMemory";
import { AudioPlayer } from "./AudioPlayer";
import { VideoPlayer } from "./VideoPlayer";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

let host: HostMock;

beforeEach(() => {
  host = installWorkflowHost();
  resetPlaybackMemory();
  useSettingsStore.setState({ showMediaPreviewsAtLowZoom: false });
});

beforeEach(() => {
  // jsdom plays no media; a player that closes pauses its element.
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
});

afterEach(() => {
  // Players close while the media element's stand-ins are still in place.
  cleanup();
  setActiveWorkflowPath(null);
  vi.restoreAllMocks();
});

function renderPreview(props: Partial<NodeMediaPreviewProps>, zoom = 1) {
  installLayoutShims();
  const all: NodeMediaPreviewProps = {
    nodeId: "n1",
    kind: "image",
    visible: true,
    previewHeight: 156,
    previewReady: true,
    run: undefined,
    selected: false,
    ...props,
  };
  const view = (next: NodeMediaPreviewProps | null) => (
    <ReactFlowProvider>
      <div style={{ width: 800, height: 600 }}>
        <ReactFlow nodes={[]} edges={[]} defaultViewport={{ x: 0, y: 0, zoom }} />
      </div>
      <div data-testid="area">{next === null ? null : <NodeMediaPreview {...next} />}</div>
    </ReactFlowProvider>
  );
  // The canvas takes its zoom when it mounts; a node is drawn inside a canvas that has one.
  const rendered = render(view(null));
  rendered.rerender(view(all));
  const area = () => screen.getByTestId("area");
  return { ...rendered, area, rerenderWith: (patch: Partial<NodeMediaPreviewProps>) => rendered.rerender(view({ ...all, ...patch })) };
}

const stage = (area: HTMLElement) => area.querySelector<HTMLElement>(".graph-node-media-stage") as HTMLElement;

const completed = (ids: string[]): NodeRun => ({ status: "completed", taskId: "node-run-1", outputAssetIds: ids });

describe("preview states", () => {
  it("shows a queued run as Queued with the queue icon and no ring, and the queue detail only with a position", () => {
    const { area, rerenderWith } = renderPreview({ run: { status: "queued", taskId: "t" } });
    expect(stage(area()).className).toContain("running");
    expect(within(area()).getByText("Queued")).toBeTruthy();
    expect(area().querySelector('[data-icon="queue"]')).not.toBeNull();
    expect(within(area()).queryByRole("progressbar")).toBeNull();
    expect(area().textContent).not.toContain("Position");

    rerenderWith({ run: { status: "queued", taskId: "t", queuePosition: 3, queueTotal: 4 } });
    expect(within(area()).getByText("Position 3 of 4 · 2 tasks ahead")).toBeTruthy();
  });

  it("shows a download at 42 % as a full ring with the download arc at 42", () => {
    const run: NodeRun = {
      status: "processing",
      taskId: "t",
      remoteStatus: "LOCAL_DOWNLOADING",
      download: { receivedBytes: 42_000, totalBytes: 100_000 },
    };
    const { area } = renderPreview({ run, kind: "video" });
    const ring = within(area()).getByRole("progressbar", { name: "Generation progress" });
    expect(ring.getAttribute("aria-valuenow")).toBe("100");
    const arc = ring.querySelector(".graph-node-ring-download") as SVGCircleElement;
    expect([arc.getAttribute("stroke-dasharray"), arc.getAttribute("stroke-dashoffset")]).toEqual(["100", "58"]);
    expect(within(area()).getByRole("progressbar", { name: "Download progress" }).textContent).toBe("Downloading result... 42%");
  });

  it("shows a download without a total as an indeterminate arc and the bytes received so far", () => {
    const run: NodeRun = {
      status: "processing",
      taskId: "t",
      remoteStatus: "LOCAL_DOWNLOADING",
      download: { receivedBytes: 3_250_586, totalBytes: null },
    };
    const { area } = renderPreview({ run });
    const arc = area().querySelector(".graph-node-ring-download") as SVGCircleElement;
    expect(arc.getAttribute("stroke-dasharray")).toBe("22 78");
    expect(within(area()).getByText("3.1 MB downloaded")).toBeTruthy();
  });

  it("ticks the ring every 250 ms only while on screen and zoomed in", () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    try {
      vi.setSystemTime(new Date("2026-01-01T00:00:10Z"));
      const run: NodeRun = {
        status: "processing",
        taskId: "t",
        remoteStatus: "PROCESSING",
        generationStartedAt: "2026-01-01T00:00:00Z",
        estimatedDurationMs: 100_000,
      };
      const { area, rerenderWith, unmount } = renderPreview({ run });
      const ring = () => within(area()).getByRole("progressbar", { name: "Generation progress" });
      expect(ring().getAttribute("aria-valuenow")).toBe("10");
      act(() => vi.advanceTimersByTime(1000));
      expect(ring().getAttribute("aria-valuenow")).toBe("11");

      rerenderWith({ visible: false });
      const before = ring().getAttribute("aria-valuenow");
      act(() => vi.advanceTimersByTime(5000));
      expect(ring().getAttribute("aria-valuenow")).toBe(before);
      unmount();

      // Zoomed out, even where pictures still load, the ring is too small to be worth redrawing.
      useSettingsStore.setState({ showMediaPreviewsAtLowZoom: true });
      const zoomedOut = renderPreview({ run }, 0.6);
      const small = () => within(zoomedOut.area()).getByRole("progressbar", { name: "Generation progress" });
      expect(small().getAttribute("aria-valuenow")).toBe("16");
      act(() => vi.advanceTimersByTime(5000));
      expect(small().getAttribute("aria-valuenow")).toBe("16");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [
      "a credit failure shows its notice and never Sync status",
      { status: "failed", errorCode: "INSUFFICIENT_CREDITS", error: "402", remoteTaskId: "r1" },
      "Insufficient credits",
      "Your balance is too low to run this node. Add credits and try again.",
      false,
    ],
    [
      "an error with a code reads the text then the code",
      { status: "failed", error: "  The task took too long. ", errorCode: "GENERATION_TIMEOUT", remoteTaskId: "r1" },
      "Run failed",
      "The task took too long. Code: GENERATION_TIMEOUT",
      true,
    ],
    ["a failure with nothing to tell", { status: "failed" }, "Run failed", "Node run failed.", false],
    ["a failure with only a remote status", { status: "failed", remoteStatus: "FAILED" }, "Run failed", "Task status: Failed", false],
  ] as const)("%s", (_, run, title, text, withSync) => {
    const onSync = vi.fn();
    const failed: NodeRun = { taskId: "t", ...run };
    const { area } = renderPreview({ run: failed, onSync });
    expect(stage(area()).className).toContain("failed");
    expect(within(area()).getByText(title)).toBeTruthy();
    expect(within(area()).getByText(text).getAttribute("title")).toBe(text);
    const sync = within(area()).queryByRole("button", { name: "Sync status" });
    expect(sync !== null).toBe(withSync);
    expect(area().querySelector(".graph-node-credit-notice") !== null).toBe(failed.errorCode === "INSUFFICIENT_CREDITS");
    if (sync !== null) {
      fireEvent.click(sync);
      expect(onSync).toHaveBeenCalledTimes(1);
    }
  });

  it("asks a node that never ran to run, but shows a text node's fallback text", () => {
    const { area, rerenderWith } = renderPreview({ kind: "video", previewReady: false });
    expect(within(area()).getByText("Run node to preview")).toBeTruthy();
    rerenderWith({ kind: "text", fallbackText: "Upstream words" });
    expect((within(area()).getByRole("textbox") as HTMLTextAreaElement).value).toBe("Upstream words");
  });

  it("shows only the icon of an image at zoom 0.6 unless previews at low zoom are on", async () => {
    const picture: OutputAsset = { id: "img-1", kind: "image", name: "cat.png", path: "/w/Flow/outputs/zoom-cat.png" };
    useOutputsStore.setState({ outputs: [picture] });
    const { area, unmount } = renderPreview({ run: completed(["img-1"]) }, 0.6);
    expect(stage(area()).className).toContain("thumbnail-only");
    expect(area().querySelector("img")).toBeNull();
    expect(host.callsOf("resolve_media_preview_path")).toHaveLength(0);
    unmount();

    useSettingsStore.setState({ showMediaPreviewsAtLowZoom: true });
    const again = renderPreview({ run: completed(["img-1"]) }, 0.6);
    await waitFor(() => expect(again.area().querySelector("img")?.getAttribute("src")).toContain("zoom-cat.png"));
    expect(again.area().querySelector("img")?.getAttribute("alt")).toBe("cat.png");
  });

  it("never loads audio at low zoom, even with previews at low zoom on", () => {
    useSettingsStore.setState({ showMediaPreviewsAtLowZoom: true });
    useOutputsStore.setState({ outputs: [{ id: "a-1", kind: "audio", name: "a.mp3", path: "/w/Flow/outputs/low.mp3" }] });
    const { area } = renderPreview({ kind: "audio", run: completed(["a-1"]) }, 0.6);
    expect(stage(area()).className).toContain("thumbnail-only");
    expect(host.callsOf("read_media_preview_bytes")).toHaveLength(0);
  });

  it("resolves only a video's poster before Play, and gives the poster back after the end on an unselected node", async () => {
    const clip: OutputAsset = {
      id: "vid-1",
      kind: "video",
      name: "clip.mp4",
      path: "/w/Flow/outputs/clip-a.mp4",
      thumbnailPath: "/w/Flow/outputs/clip-a_thumbnail.png",
    };
    useOutputsStore.setState({ outputs: [clip] });
    vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
    const { area, rerenderWith } = renderPreview({ kind: "video", run: completed(["vid-1"]) });
    await waitFor(() => expect(area().querySelector("img")?.getAttribute("src")).toContain("clip-a_thumbnail.png"));
    expect(area().querySelector("video")).toBeNull();
    expect(host.callsOf("resolve_media_preview_path").map((call) => call.wire?.path)).toEqual([clip.thumbnailPath]);

    fireEvent.click(within(area()).getByRole("button", { name: "Play video" }));
    await waitFor(() => expect(area().querySelector("video")?.getAttribute("src")).toContain("clip-a.mp4"));
    fireEvent.ended(area().querySelector("video") as HTMLVideoElement);
    await waitFor(() => expect(area().querySelector("video")).toBeNull());
    expect(area().querySelector("img")?.getAttribute("src")).toContain("clip-a_thumbnail.png");

    // A selected node keeps its player at the end.
    rerenderWith({ selected: true });
    fireEvent.click(within(area()).getByRole("button", { name: "Play video" }));
    await waitFor(() => expect(area().querySelector("video")).not.toBeNull());
    fireEvent.ended(area().querySelector("video") as HTMLVideoElement);
    expect(area().querySelector("video")).not.toBeNull();
  });

  it("tries the next URL when one fails, and starts again when the output's media change", async () => {
    const picture: OutputAsset = {
      id: "img-2",
      kind: "image",
      name: "",
      url: "https://cdn.example/first.png",
      thumbnailUrl: "https://cdn.example/second.png",
    };
    useOutputsStore.setState({ outputs: [picture] });
    const { area } = renderPreview({ run: completed(["img-2"]) });
    const image = () => area().querySelector("img") as HTMLImageElement;
    expect(image().getAttribute("src")).toBe("https://cdn.example/first.png");
    expect(image().getAttribute("alt")).toBe("Generated image preview");
    fireEvent.error(image());
    expect(image().getAttribute("src")).toBe("https://cdn.example/second.png");
    fireEvent.error(image());
    expect(area().querySelector("img")).toBeNull();
    expect(within(area()).getByText("Generated image preview")).toBeTruthy();

    act(() => useOutputsStore.getState().updateOutput("img-2", { url: "https://cdn.example/third.png" }));
    expect(image().getAttribute("src")).toBe("https://cdn.example/third.png");
  });

  it("takes the measured ratio of its media for the stage", () => {
    useOutputsStore.setState({ outputs: [{ id: "img-3", kind: "image", name: "wide", url: "https://cdn.example/wide.png" }] });
    const { area } = renderPreview({ run: completed(["img-3"]), aspectRatio: "1 / 1" });
    expect(stage(area()).style.aspectRatio).toBe("1 / 1");
    const image = area().querySelector("img") as HTMLImageElement;
    Object.defineProperty(image, "naturalWidth", { value: 1920 });
    Object.defineProperty(image, "naturalHeight", { value: 1080 });
    fireEvent.load(image);
    expect(stage(area()).style.aspectRatio).toBe("1920 / 1080");
  });

  it("selects the shown output and opens its menu on a right click", () => {
    const picture: OutputAsset = { id: "img-4", kind: "image", name: "menu.png", url: "https://cdn.example/menu.png" };
    useOutputsStore.setState({ outputs: [picture] });
    const { area } = renderPreview({ run: completed(["img-4"]) });
    fireEvent.contextMenu(stage(area()), { clientX: 40, clientY: 50 });
    expect(useOutputsStore.getState().selectedOutputId).toBe("img-4");
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  it("gives a waveform of 1,000 px 720 peaks and one of 80 px 160", async () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const width = this.classList.contains("graph-node-audio-waveform") ? 1000 : 0;
      return { width, height: 40, left: 0, top: 0, right: width, bottom: 40, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    useOutputsStore.setState({ outputs: [{ id: "a-2", kind: "audio", name: "song", url: "https://cdn.example/song.mp3" }] });
    const fetched = vi.spyOn(globalThis, "fetch").mockRejectedValue(new Error("offline"));
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { area } = renderPreview({ kind: "audio", run: completed(["a-2"]) });
    const waveform = await within(area()).findByRole("slider", { name: "Audio position" });
    expect(waveform.dataset.peaks).toBe("720");
    expect(fetched).toHaveBeenCalled();

    expect([peakCountFor(1000, PEAKS_BEFORE_MEASURE), peakCountFor(80, PEAKS_BEFORE_MEASURE)]).toEqual([720, 160]);
    // Steps of 12 peaks or fewer keep the drawing.
    expect([peakCountFor(175, 300), peakCountFor(180, 300)]).toEqual([300, 315]);
  });
});

describe("audio analysis", () => {
  it("averages the channels into min/max windows, the last one to the end, scaled to the loudest", () => {
    const left = Float32Array.from([0.1, -0.2, 0.4, 0, 0.2, 0.2, -0.1]);
    const right = Float32Array.from([0.1, 0, 0, 0, 0, 0.2, -0.3]);
    const peaks = computePeaks({ length: 7, numberOfChannels: 2, getChannelData: (index) => (index === 0 ? left : right) }, 3);
    // Means: 0.1 -0.1 0.2 0 0.1 0.2 -0.2; windows of 2: [0,2) [2,4) [4,7); loudest 0.2.
    expect(peaks.map(({ min, max }) => [Number(min.toFixed(3)), Number(max.toFixed(3))])).toEqual([
      [-0.5, 0.5],
      [0, 1],
      [-1, 1],
    ]);
    expect(computePeaks(null, 4)).toEqual(Array.from({ length: 4 }, () => ({ min: 0, max: 0 })));
  });

  it("makes 32 bars no lower than 0.04 and labels frequencies in Hz and kHz", () => {
    const bins = new Uint8Array(128);
    bins.fill(255, 0, 4);
    const bars = spectrumBars(bins);
    expect(bars).toHaveLength(32);
    expect(bars[0]).toBe(1);
    expect(bars[31]).toBe(0.04);
    expect([0, 750, 6000, 7500, 12000, 24000].map(frequencyLabel)).toEqual(["0Hz", "750Hz", "6kHz", "7.5kHz", "12kHz", "24kHz"]);
  });
});

describe("lyrics", () => {
  const lines = [
    { startSeconds: 1, endSeconds: 2, text: "one" },
    { startSeconds: 2, text: "two" },
    { startSeconds: 5, endSeconds: 6, text: "three" },
  ];
  it.each([
    [0.5, ["next", "next", "next"]],
    [1.5, ["current", "next", "next"]],
    [4, ["past", "current", "next"]],
    [7, ["past", "past", "current"]],
  ])("at %s s marks %j", (time, marks) => {
    expect(lyricMarks(lines, time)).toEqual(marks);
  });
});

describe("playback memory", () => {
  it("keeps the 256 most recently used players, a read counting as a use", () => {
    writePlayback("first", { time: 12 });
    for (let index = 0; index < PLAYBACK_MEMORY_LIMIT - 1; index += 1) writePlayback(`p${index}`, { time: index });
    expect(readPlayback("first").time).toBe(12);
    writePlayback("one-more", { loop: true });
    expect([hasPlayback("first"), hasPlayback("p0"), hasPlayback("one-more")]).toEqual([true, false, true]);
    expect(readPlayback("never")).toEqual({ time: 0, loop: false, muted: false, volume: 1 });
  });
});

describe("lyrics recovery", () => {
  const own: OutputAsset = { id: "a-9", kind: "audio", name: "tune.mp3", path: "/w/Flow/outputs/tune.mp3", createdAt: "2026-01-02", status: "saved" };
  it.each([
    ["the same key", { key: "k1" }, { key: "k1" }, true],
    ["the same remote task", { remoteTaskId: "r1" }, { remoteTaskId: "r1" }, true],
    ["empty keys on both sides", { key: "" }, { key: "" }, false],
    ["another kind", { kind: "image" as const, name: "tune.mp3" }, {}, false],
    ["nothing alike", { name: "other.mp3" }, {}, false],
  ])("matches a cloud entry by %s: %s", (_, entryFields, ownFields, matches) => {
    const entry: OutputAsset = { id: "cloud-1", kind: "audio", name: "cloud.mp3", ...entryFields };
    expect(matchingCloudOutput({ ...own, ...ownFields }, [entry]) !== undefined).toBe(matches);
  });

  it("takes the cloud entry's lyrics but keeps what makes the record this workflow's", () => {
    const entry: OutputAsset = {
      id: "cloud-2",
      kind: "audio",
      name: "cloud.mp3",
      url: "https://cdn.example/cloud.mp3",
      key: "songs/cloud.mp3",
      createdAt: "2025-12-31",
      status: "remote",
      path: "/elsewhere/cloud.mp3",
      metadata: { lyrics: "[00:01.00]Hello" },
    };
    expect(recoveredFromCloud(own, entry)).toEqual({
      ...entry,
      id: "a-9",
      name: "tune.mp3",
      path: "/w/Flow/outputs/tune.mp3",
      createdAt: "2026-01-02",
      status: "saved",
      url: "https://cdn.example/cloud.mp3",
    });
    expect(recoveredFromCloud({ ...own, name: "", url: "https://mine.example/a.mp3" }, entry)).toMatchObject({
      name: "cloud.mp3",
      url: "https://mine.example/a.mp3",
    });
  });
});

describe("video player", () => {
  const props = {
    src: "https://cdn.example/v.mp4",
    name: "v",
    memoryKey: "n1:vid:video:",
    autoPlay: false,
    onEnded: () => undefined,
    onError: () => undefined,
    onMeasured: () => undefined,
  };
  const playingVideo = (container: HTMLElement) => {
    const video = container.querySelector("video") as HTMLVideoElement;
    Object.defineProperty(video, "paused", { configurable: true, value: false });
    fireEvent.play(video);
    return video;
  };

  it("hides its controls 1500 ms after the last move while playing, not while a control is held", () => {
    vi.useFakeTimers();
    try {
      const { container } = render(<VideoPlayer {...props} />);
      const player = container.querySelector(".graph-node-video-player") as HTMLElement;
      playingVideo(container);
      act(() => vi.advanceTimersByTime(1499));
      expect(player.className).not.toContain("controls-hidden");
      act(() => vi.advanceTimersByTime(1));
      expect(player.className).toContain("controls-hidden");

      fireEvent.pointerMove(player);
      expect(player.className).not.toContain("controls-hidden");
      fireEvent.pointerDown(container.querySelector(".graph-node-video-controls") as HTMLElement);
      act(() => vi.advanceTimersByTime(5000));
      expect(player.className).not.toContain("controls-hidden");
      fireEvent.pointerUp(window);
      act(() => vi.advanceTimersByTime(1500));
      expect(player.className).toContain("controls-hidden");

      fireEvent.pointerMove(player);
      fireEvent.pointerLeave(player);
      expect(player.className).toContain("controls-hidden");
    } finally {
      vi.useRealTimers();
    }
  });

  it("resumes where a closed player was, and from the start after the end", () => {
    const first = render(<VideoPlayer {...props} />);
    const video = first.container.querySelector("video") as HTMLVideoElement;
    video.currentTime = 2.5;
    first.unmount();
    expect(readPlayback(props.memoryKey).time).toBe(2.5);

    const again = render(<VideoPlayer {...props} />);
    const reopened = again.container.querySelector("video") as HTMLVideoElement;
    Object.defineProperty(reopened, "duration", { configurable: true, value: 4 });
    fireEvent.loadedMetadata(reopened);
    expect(reopened.currentTime).toBe(2.5);
    fireEvent.ended(reopened);
    again.unmount();
    expect(readPlayback(props.memoryKey).time).toBe(0);
  });
});

describe("audio player", () => {
  const props = { src: "https://cdn.example/a.mp3", spectrum: false, lyrics: { aligned: [], plain: [] }, memoryKey: "n2:aud:audio:", onError: () => undefined };

  beforeEach(() => {
    vi.spyOn(globalThis, "fetch").mockRejectedValue(new Error("offline"));
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const width = this.classList.contains("graph-node-audio-waveform") ? 400 : 0;
      return { width, height: 40, left: 100, top: 0, right: 100 + width, bottom: 40, x: 100, y: 0, toJSON: () => ({}) } as DOMRect;
    });
  });

  const opened = () => {
    const view = render(<AudioPlayer {...props} />);
    const audio = view.container.querySelector("audio") as HTMLAudioElement;
    Object.defineProperty(audio, "duration", { configurable: true, value: 8 });
    fireEvent.loadedMetadata(audio);
    return { ...view, audio };
  };

  it("seeks where the waveform is pressed, clamped to its ends", () => {
    const { audio, container } = opened();
    const waveform = screen.getByRole("slider", { name: "Audio position" });
    fireEvent.pointerDown(waveform, { clientX: 200 });
    expect(audio.currentTime).toBe(2);
    expect(container.querySelector(".graph-node-audio-time")?.textContent).toBe("0:02 / 0:08");
    fireEvent.pointerMove(waveform, { clientX: 900, buttons: 1 });
    expect(audio.currentTime).toBe(8);
    fireEvent.pointerMove(waveform, { clientX: 50, buttons: 0 });
    expect(audio.currentTime).toBe(8);
  });

  it("opens again where it was closed, even after the end, with its loop", () => {
    const first = opened();
    first.audio.currentTime = 8;
    fireEvent.ended(first.audio);
    first.unmount();

    const second = opened();
    expect(second.audio.currentTime).toBe(8);
    fireEvent.click(screen.getByRole("button", { name: "Loop audio" }));
    second.audio.currentTime = 3;
    second.unmount();

    const third = opened();
    expect(third.audio.currentTime).toBe(3);
    expect(third.audio.loop).toBe(true);
    expect(screen.getByRole("button", { name: "Play audio once" }).getAttribute("aria-pressed")).toBe("true");
  });
});
