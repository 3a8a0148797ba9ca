import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installHostMock, type HostMock } from "../../test/hostMock";
import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import type { Timeline } from "../model";
import { useTimelineStore } from "../timelineStore";
import { PreviewPanel } from "./PreviewPanel";

// jsdom plays no media: each element keeps its own clock and paused state.
interface MediaState {
  currentTime: number;
  paused: boolean;
  seeks: number[];
}
const media = new WeakMap<HTMLMediaElement, MediaState>();
const stateOf = (element: HTMLMediaElement): MediaState => {
  let state = media.get(element);
  if (state === undefined) {
    state = { currentTime: 0, paused: true, seeks: [] };
    media.set(element, state);
  }
  return state;
};

let frameCallbacks: FrameRequestCallback[] = [];
let now = 0;
function advance(seconds: number): void {
  now += seconds * 1000;
  const due = frameCallbacks;
  frameCallbacks = [];
  act(() => due.forEach((callback) => callback(now)));
}

let host: HostMock;

beforeEach(() => {
  host = installHostMock();
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  now = 0;
  frameCallbacks = [];
  vi.spyOn(performance, "now").mockImplementation(() => now);
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frameCallbacks.push(callback));
  vi.stubGlobal("cancelAnimationFrame", () => undefined);
  vi.spyOn(HTMLMediaElement.prototype, "currentTime", "get").mockImplementation(function (this: HTMLMediaElement) {
    return stateOf(this).currentTime;
  });
  vi.spyOn(HTMLMediaElement.prototype, "currentTime", "set").mockImplementation(function (this: HTMLMediaElement, value: number) {
    stateOf(this).currentTime = value;
    stateOf(this).seeks.push(value);
  });
  vi.spyOn(HTMLMediaElement.prototype, "duration", "get").mockReturnValue(60);
  vi.spyOn(HTMLMediaElement.prototype, "paused", "get").mockImplementation(function (this: HTMLMediaElement) {
    return stateOf(this).paused;
  });
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    stateOf(this).paused = false;
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(function (this: HTMLMediaElement) {
    stateOf(this).paused = true;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function show(timeline: Timeline) {
  useTimelineStore.setState({ timeline, selectedClipId: null });
  const view = render(<PreviewPanel />);
  const panel = view.container.querySelector(".preview-panel") as HTMLElement;
  return { ...view, panel, playhead: () => useTimelineStore.getState().timeline.playheadSeconds };
}

const twoSeconds = () => timelineOf([trackOf("V1", [clipAt("v", 0, 2)])], { durationFrames: 48, durationSeconds: 2 });

describe("PreviewPanel", () => {
  it("shows the top clip in a frame of the chosen ratio and records the choice", async () => {
    const { container } = show(timelineOf([trackOf("V2", [clipAt("top", 0, 4)]), trackOf("V1", [clipAt("below", 0, 4)])]));
    await waitFor(() => expect(container.querySelector("video")?.getAttribute("src")).toContain("top.mp4"));
    expect(screen.getByText("Video / 00:00:00:00 - 00:00:04:00")).toBeTruthy();
    expect(container.querySelector(".preview-frame")?.classList.contains("landscape")).toBe(true);

    fireEvent.change(screen.getByRole("combobox", { name: "Aspect ratio" }), { target: { value: "9:16" } });
    expect(useTimelineStore.getState().timeline.aspectRatio).toBe("9:16");
    expect(container.querySelector(".preview-frame")?.classList.contains("portrait")).toBe(true);
    act(() => useTimelineStore.getState().undo());
    expect(useTimelineStore.getState().timeline.aspectRatio).toBe("16:9");
  });

  it("draws an unknown ratio as 16:9 and says when no clip is under the playhead", () => {
    const { container } = show(timelineOf([], { aspectRatio: "7:5", name: "Cut" }));
    expect((container.querySelector(".preview-frame") as HTMLElement).style.aspectRatio).toBe("16 / 9");
    expect(screen.getByText("Cut · No clip at the playhead")).toBeTruthy();
  });

  it("keeps the video on the playhead: seeks a paused element by 0.05 s, not a playing one", async () => {
    const { container, panel } = show(timelineOf([trackOf("V1", [clipAt("v", 1, 4, { speed: 2 })])], { playheadSeconds: 2 }));
    await waitFor(() => expect(container.querySelector("video")).not.toBeNull());
    const video = container.querySelector("video") as HTMLVideoElement;
    await waitFor(() => expect(stateOf(video).currentTime).toBe(2));

    stateOf(video).currentTime = 2.05;
    fireEvent.canPlay(video);
    expect(stateOf(video).currentTime).toBe(2);

    fireEvent.pointerDown(panel);
    fireEvent.keyDown(window, { key: " " });
    expect(stateOf(video).paused).toBe(false);
    stateOf(video).currentTime = 2.05;
    const seeks = stateOf(video).seeks.length;
    fireEvent.canPlay(video);
    expect(stateOf(video).seeks.length).toBe(seeks);
  });

  it("plays only after a press in the timeline or the preview, and stops exactly at the end", () => {
    const { panel, playhead } = show({ ...twoSeconds(), playheadSeconds: 1 });
    fireEvent.pointerDown(document.body);
    fireEvent.keyDown(window, { key: " " });
    expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();

    fireEvent.pointerDown(panel);
    fireEvent.keyDown(window, { key: " " });
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
    advance(0.5);
    expect(playhead()).toBeCloseTo(1.5, 6);
    advance(0.75);
    expect(playhead()).toBe(2);
    expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();

    // Play on the end starts again from 0.
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(playhead()).toBe(0);
  });

  it("takes Space after a press in the preview even when the graph canvas's pan key has claimed it", () => {
    const { panel } = show(twoSeconds());
    const claimSpace = (event: KeyboardEvent) => {
      if (event.key === " ") event.preventDefault();
    };
    document.addEventListener("keydown", claimSpace);
    try {
      fireEvent.pointerDown(panel);
      fireEvent.keyDown(document.body, { key: " " });
      expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
      fireEvent.keyDown(document.body, { key: " " });
      expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    } finally {
      document.removeEventListener("keydown", claimSpace);
    }
  });

  it("loops back to 0 and keeps playing; a step stops playback", () => {
    const { playhead } = show({ ...twoSeconds(), playheadSeconds: 1.5 });
    fireEvent.click(screen.getByRole("button", { name: "Loop playback" }));
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    advance(0.75);
    expect(playhead()).toBeCloseTo(0.25, 1);
    advance(0.25);
    expect(playhead()).toBeCloseTo(0.5, 1);
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Next frame" }));
    expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    expect(playhead()).toBeCloseTo(0.5 + 1 / 24, 6);
  });

  it("plays each other unmuted audio track on its own hidden player", async () => {
    const audio = (id: string) => clipAt(id, 0, 4, { kind: "audio", asset: { kind: "audio", path: `/m/${id}.wav` } });
    const { container } = show(
      timelineOf([trackOf("V1", [clipAt("v", 0, 4)]), trackOf("A1", [audio("music")]), trackOf("A2", [audio("muted")], { muted: true })]),
    );
    await waitFor(() => expect(container.querySelectorAll("audio.preview-extra-audio")).toHaveLength(1));
    expect(container.querySelector("audio")?.getAttribute("src")).toContain("music.wav");
  });

  it("plays a video on a muted track without its sound, and with it once the track is unmuted", async () => {
    const { container } = show(timelineOf([trackOf("V1", [clipAt("v", 0, 4, { volume: 0.5 })], { muted: true })], { playheadSeconds: 1 }));
    await waitFor(() => expect(container.querySelector("video")).not.toBeNull());
    const video = container.querySelector("video") as HTMLVideoElement;
    expect(video.muted).toBe(true);
    act(() => useTimelineStore.getState().updateTrack("V1", { muted: false }));
    expect(video.muted).toBe(false);
    expect(video.volume).toBe(0.5);
  });

  it("resolves a clip's media once across edits and shows why it cannot", async () => {
    const { container } = show(timelineOf([trackOf("V1", [clipAt("v", 0, 4, { asset: { kind: "video", path: "/once/v.mp4" } })])], { playheadSeconds: 1 }));
    await waitFor(() => expect(container.querySelector("video")?.getAttribute("src")).toContain("once%2Fv.mp4"));
    act(() => useTimelineStore.getState().updateClip("v", { durationSeconds: 3 }));
    expect(host.callsOf("resolve_media_preview_path")).toHaveLength(1);

    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.fail("resolve_media_preview_path", "Media file is outside the asset scope.");
    host.fail("read_media_preview_bytes", "Media file is outside the asset scope.");
    act(() => useTimelineStore.getState().updateClip("v", { asset: { kind: "video", path: "/elsewhere/v.mp4" } }, { recordHistory: false }));
    await waitFor(() => expect(container.querySelector(".preview-error")?.textContent).toContain("outside the asset scope"));
    expect(console.error).toHaveBeenCalledWith("[Preview] Failed to resolve timeline clip preview", expect.anything());
  });

  it("steps with the keys after a press in the preview, never with Ctrl or while typing", () => {
    const { panel, playhead } = show({ ...timelineOf([trackOf("V1", [clipAt("v", 0, 4)])]), playheadSeconds: 1 });
    fireEvent.pointerDown(panel);
    const steps: [Partial<KeyboardEventInit>, number][] = [
      [{ key: "ArrowRight" }, 1 + 1 / 24],
      [{ key: "ArrowLeft", shiftKey: true }, 1 / 24],
      [{ key: "ArrowRight", ctrlKey: true }, 1 / 24],
      [{ key: "End" }, 12],
      [{ key: "Home" }, 0],
    ];
    for (const [init, expected] of steps) {
      fireEvent.keyDown(window, init);
      expect(playhead()).toBeCloseTo(expected, 6);
    }
    const field = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(field, { key: "End" });
    expect(playhead()).toBe(0);
    field.remove();
  });
});
