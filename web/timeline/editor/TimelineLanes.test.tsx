import { act, createEvent, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FfmpegStatus } from "../../bridge";
import { closeFfmpegSetup, useFfmpegSetupStore } from "../../ffmpeg";
import {
  GRAPH_DRAG_TYPE,
  type OutputAsset,
  setActiveWorkflowPath,
  setActiveWorkflowPathProvider,
  TIMELINE_DRAG_TYPE,
  type TimelineDragPayload,
} from "../../model";
import { outputRecords, useOutputsStore } from "../../outputs";
import { useSettingsStore } from "../../shell";
import { currentStatusLine, recordStatusPosts } from "../../shell/app/testing/statusLines";
import { i18n } from "../../i18n/i18n";
import { connectPerTest } from "../../test/connectPerTest";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { clipAt, layout, timelineOf, trackOf } from "../model/fixtures";
import type { Timeline } from "../model";
import { connectTimelinePorts } from "../ports";
import { studioSettings } from "../testing/timelineStore";
import { useTimelineStore } from "../timelineStore";
import { TimelineEditor } from "./TimelineEditor";

connectPerTest(() => connectTimelinePorts({ outputs: outputRecords(), settings: studioSettings }));

// Every draw of a clip draws its media: counting those counts the clips drawn.
const clipDraws = vi.hoisted(() => [] as string[]);
vi.mock("../media", async (original) => {
  const actual = await original<typeof import("../media")>();
  const { createElement } = await import("react");
  function CountedClipMedia(props: Parameters<typeof actual.ClipMedia>[0]) {
    clipDraws.push(props.clip.id);
    return createElement(actual.ClipMedia, props);
  }
  return { ...actual, ClipMedia: CountedClipMedia };
});

const IN_USE: FfmpegStatus = { source: "own", path: "/usr/bin/ffmpeg", version: "6.1", downloaded: false, downloadBytes: 1, found: null };
const NOT_SET_UP: FfmpegStatus = { ...IN_USE, source: "none", path: null, version: null };
const FLOW = "/home/ana/Cut/Cut.zvw";
// The grid is 1200 px wide from x = 0 and the tracks start at y = 100: a 12 s timeline draws 100 px a second, rows 56 px high.
const TRACKS_TOP = 100;
const rowY = (row: number) => TRACKS_TOP + row * 56 + 20;

let host: HostMock;

function layoutGeometry(): void {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this.classList.contains("timeline-grid")) return new DOMRect(0, 0, 1200, 400);
    if (this.classList.contains("timeline-tracks")) return new DOMRect(0, TRACKS_TOP, 1200, 300);
    if (this.classList.contains("director-source-chip")) return new DOMRect(300, 40, 100, 12);
    if (this.classList.contains("clip-volume-area")) return new DOMRect(0, 200, 100, 40);
    if (this instanceof HTMLElement && this.dataset.clipId !== undefined) {
      const row = [...this.closest(".timeline-tracks")!.children].filter((child) => child.classList.contains("timeline-track")).indexOf(this.parentElement!);
      return new DOMRect(parseFloat(this.style.left) * 12, TRACKS_TOP + row * 56, parseFloat(this.style.width) * 12, 56);
    }
    return new DOMRect(0, 0, 0, 0);
  });
}

function load(timeline: Timeline): void {
  act(() => useTimelineStore.getState().loadTimeline(timeline));
}

function show(timeline: Timeline) {
  load(timeline);
  return render(<TimelineEditor />);
}

const clip = (id: string) => document.querySelector<HTMLElement>(`[data-clip-id="${id}"]`)!;

/** A pointer pressed on an element, moved through the points and released on the window. */
function drag(element: Element, from: [number, number], ...path: [number, number][]): void {
  fireEvent.pointerDown(element, { button: 0, clientX: from[0], clientY: from[1] });
  for (const [x, y] of path) fireEvent.pointerMove(window, { clientX: x, clientY: y });
  const [x, y] = path.at(-1) ?? from;
  fireEvent.pointerUp(window, { clientX: x, clientY: y });
}

/** jsdom has no DragEvent, so a drop carries its pointer position only when given one. */
function dropAt(target: Element, dataTransfer: DataTransfer, clientX: number): void {
  const event = createEvent.drop(target, { dataTransfer });
  Object.defineProperty(event, "clientX", { value: clientX });
  fireEvent(target, event);
}

function transferOf(type: string, payload: unknown): DataTransfer {
  const data = new Map([[type, JSON.stringify(payload)]]);
  return { types: [type], getData: (name: string) => data.get(name) ?? "", dropEffect: "none" } as unknown as DataTransfer;
}

beforeEach(() => {
  host = installHostMock();
  host.reply("ffmpeg_status", IN_USE);
  closeFfmpegSetup();
  useFfmpegSetupStore.setState({ setupOpen: false, status: IN_USE });
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(FLOW);
  useSettingsStore.getState().setAppearanceToggle("mainTrackMagnet", true);
  useOutputsStore.setState({ outputs: [] });
  layoutGeometry();
});

describe("moving clips", () => {
  const start = () =>
    timelineOf([
      trackOf("V2", [clipAt("a", 0, 2), clipAt("b", 4, 2)]),
      trackOf("V1", [clipAt("c", 0, 2), clipAt("d", 2, 2)]),
      trackOf("A1", []),
    ]);

  it("stops at a neighbour off the main track and passes it on V1, packing it", () => {
    show(start());
    drag(clip("a"), [100, rowY(0)], [200, rowY(0)], [450, rowY(0)]);
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["a@2-4", "b@4-6"]);
    drag(clip("c"), [100, rowY(1)], [200, rowY(1)], [450, rowY(1)]);
    expect(layout(useTimelineStore.getState().timeline).V1).toEqual(["d@0-2", "c@2-4"]);
  });

  it("offers a new track above the top video track and makes one undo step of the whole drag", () => {
    show(start());
    const before = layout(useTimelineStore.getState().timeline);
    fireEvent.pointerDown(clip("a"), { button: 0, clientX: 100, clientY: rowY(0) });
    fireEvent.pointerMove(window, { clientX: 110, clientY: rowY(0) });
    fireEvent.pointerMove(window, { clientX: 125, clientY: TRACKS_TOP - 20 });
    expect(screen.getByText("New track")).toBeTruthy();
    expect(document.querySelectorAll(".clip-ghost")).toHaveLength(1);
    fireEvent.pointerUp(window, { clientX: 125, clientY: TRACKS_TOP - 20 });
    expect(screen.queryByText("New track")).toBeNull();
    expect(document.querySelectorAll(".clip-ghost")).toHaveLength(0);
    const after = useTimelineStore.getState().timeline;
    expect(after.tracks.map((track) => track.id)).toEqual(["V3", "V2", "V1", "A1"]);
    expect(layout(after).V3).toEqual(["a@0.25-2.25"]);
    act(() => useTimelineStore.getState().undo());
    expect(layout(useTimelineStore.getState().timeline)).toEqual(before);
  });

  it("draws only the dragged clip while it moves, on a layer of its own, and lands it as one undo step", () => {
    const many = timelineOf([
      trackOf("V2", Array.from({ length: 6 }, (_, index) => clipAt(`v2-${index}`, index * 2, 2))),
      trackOf("V1", Array.from({ length: 6 }, (_, index) => clipAt(`v1-${index}`, index * 2, 2))),
      trackOf("A1", Array.from({ length: 6 }, (_, index) => clipAt(`a1-${index}`, index * 2, 2))),
    ]);
    show(many);
    const before = layout(useTimelineStore.getState().timeline);
    fireEvent.pointerDown(clip("v1-0"), { button: 0, clientX: 100, clientY: rowY(1) });
    fireEvent.pointerMove(window, { clientX: 110, clientY: rowY(1) });
    expect(clip("v1-0").classList.contains("clip-dragging")).toBe(true);
    clipDraws.length = 0;
    for (const x of [150, 200, 250, 350]) fireEvent.pointerMove(window, { clientX: x, clientY: rowY(1) });
    // The neighbours it passes on the main track are packed only on release.
    expect(clipDraws).toEqual(["v1-0", "v1-0", "v1-0", "v1-0"]);
    fireEvent.pointerUp(window, { clientX: 350, clientY: rowY(1) });
    expect(clip("v1-0").classList.contains("clip-dragging")).toBe(false);
    expect(layout(useTimelineStore.getState().timeline).V1).toEqual(["v1-1@0-2", "v1-0@2-4", ...before.V1!.slice(2)]);
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(before.V2);
    expect(useTimelineStore.getState().undoStack).toHaveLength(1);
    act(() => useTimelineStore.getState().undo());
    expect(layout(useTimelineStore.getState().timeline)).toEqual(before);
  });

  it("keeps the dragged clip laid out where it was picked up, shifts it along, and lays it out where it lands", () => {
    show(start());
    fireEvent.pointerDown(clip("b"), { button: 0, clientX: 450, clientY: rowY(0) });
    fireEvent.pointerMove(window, { clientX: 460, clientY: rowY(0) });
    fireEvent.pointerMove(window, { clientX: 750, clientY: rowY(0) });
    // 4 s of 12 is 33.33 %; three seconds on is 1.5 widths of a 2 s clip.
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["a@0-2", "b@7-9"]);
    expect(parseFloat(clip("b").style.left)).toBeCloseTo(100 / 3, 3);
    expect(clip("b").style.transform).toMatch(/^translateX\(\S+%\)$/);
    expect(parseFloat(clip("b").style.transform.slice("translateX(".length))).toBeCloseTo(150, 6);
    fireEvent.pointerUp(window, { clientX: 750, clientY: rowY(0) });
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["a@0-2", "b@7-9"]);
    expect(parseFloat(clip("b").style.left)).toBeCloseTo(700 / 12, 3);
    expect(clip("b").style.transform).toBe("");
    expect(useTimelineStore.getState().undoStack).toHaveLength(1);

    // A later drag picks the clip up where it now lies.
    drag(clip("b"), [750, rowY(0)], [760, rowY(0)], [650, rowY(0)]);
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["a@0-2", "b@6-8"]);
    expect(parseFloat(clip("b").style.left)).toBeCloseTo(50, 3);
    expect(clip("b").style.transform).toBe("");
    expect(useTimelineStore.getState().undoStack).toHaveLength(2);
  });

  it("leaves clips of a locked track where they are", () => {
    const locked = start();
    locked.tracks[0] = { ...locked.tracks[0]!, locked: true };
    show(locked);
    drag(clip("a"), [100, rowY(0)], [300, rowY(0)]);
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["a@0-2", "b@4-6"]);
    expect(useTimelineStore.getState().selectedClipIds).toEqual([]);
  });
});

describe("track heads, trimming and volume", () => {
  const start = () =>
    timelineOf([
      trackOf("V2", [clipAt("film", 2, 2, { sourceInFrame: 24, speed: 2 }), clipAt("next", 5, 1)]),
      trackOf("V1", []),
      trackOf("A1", [clipAt("song", 0, 4, { kind: "audio" })]),
    ]);
  const track = (id: string) => useTimelineStore.getState().timeline.tracks.find((candidate) => candidate.id === id)!;

  it("locks, hides and mutes tracks from their heads", () => {
    show(start());
    fireEvent.click(screen.getByRole("button", { name: "Lock V2" }));
    fireEvent.click(screen.getByRole("button", { name: "Hide V2" }));
    fireEvent.click(screen.getByRole("button", { name: "Mute A1" }));
    expect([track("V2").locked, track("V2").hidden, track("A1").muted]).toEqual([true, true, true]);
    expect(screen.getByRole("button", { name: "Unlock V2" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Show V2" })).toBeTruthy();
    expect(document.querySelector('[data-track-id="V2"]')!.classList.contains("dimmed")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Unmute A1" }));
    expect(track("A1").muted).toBe(false);
  });

  it("trims a start no earlier than the media allows and an end up to the next clip, each one undo step", () => {
    show(start());
    drag(clip("film").querySelector(".clip-handle-start")!, [200, rowY(0)], [100, rowY(0)], [0, rowY(0)]);
    expect(track("V2").clips[0]).toMatchObject({ startSeconds: 1.5, durationSeconds: 2.5, sourceInFrame: 0 });
    drag(clip("film").querySelector(".clip-handle-end")!, [400, rowY(0)], [900, rowY(0)]);
    expect(track("V2").clips[0]).toMatchObject({ startSeconds: 1.5, durationSeconds: 3.5 });
    act(() => useTimelineStore.getState().undo());
    expect(track("V2").clips[0]).toMatchObject({ startSeconds: 1.5, durationSeconds: 2.5 });
    act(() => useTimelineStore.getState().undo());
    expect(track("V2").clips[0]).toMatchObject({ startSeconds: 2, durationSeconds: 2, sourceInFrame: 24 });
  });

  it("sets the volume from the line's height as one undo step", () => {
    show(start());
    drag(clip("song").querySelector(".clip-volume-area")!, [50, 230], [50, 220], [50, 210]);
    expect(track("A1").clips[0]!.volume).toBe(0.75);
    expect((clip("song").querySelector(".clip-volume-line") as HTMLElement).style.top).toBe("25%");
    act(() => useTimelineStore.getState().undo());
    expect(track("A1").clips[0]!.volume).toBeUndefined();
  });
});

describe("the view, the marquee and the clip menu", () => {
  const start = () =>
    timelineOf([
      trackOf("V2", [clipAt("a", 0, 2), clipAt("b", 4, 2)], { locked: false }),
      trackOf("V1", [clipAt("c", 0, 2, { asset: { kind: "video", path: "/home/ana/Cut/inputs/c.mp4" } })], { locked: true }),
      trackOf("A1", []),
    ]);

  it("zooms at the pointer with Ctrl+wheel, within its limits, and pans with Shift+wheel", () => {
    show(start());
    const grid = document.querySelector(".timeline-grid")!;
    const zoom = () => document.querySelector(".timeline-zoom-value")!.textContent;
    fireEvent.wheel(grid, { ctrlKey: true, deltaY: -100, clientX: 300 });
    expect(zoom()).toBe("114%");
    fireEvent.wheel(grid, { shiftKey: true, deltaY: 50, clientX: 300 });
    expect((document.querySelector(".timeline-content") as HTMLElement).style.transform).toBe("translateX(-92px)");
    for (let step = 0; step < 20; step += 1) fireEvent.wheel(grid, { ctrlKey: true, deltaY: -100, clientX: 300 });
    expect(zoom()).toBe("384%");
    expect((screen.getByRole("button", { name: "Zoom in" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("draws pictures only for clips within a view's length of the view, and for the others once the view comes near", () => {
    const still = (id: string) => clipAt(id, Number(id.slice(1)), 2, { asset: { kind: "video", path: `/media/${id}.mp4`, metadata: { thumbnailUrl: `http://pictures/${id}.jpg` } } });
    show(timelineOf([trackOf("V1", ["s0", "s10", "s30", "s58"].map(still)), trackOf("A1", [])]));
    const pictured = () => [...document.querySelectorAll<HTMLElement>(".timeline-clip")].filter((element) => element.querySelector(".clip-still")).map((element) => element.dataset.clipId);
    expect(pictured()).toEqual(["s0", "s10", "s30", "s58"]);
    const grid = document.querySelector(".timeline-grid")!;
    // 60 s at 1200 px, zoomed 12x at the left edge: 5 s in view, pictures up to 10 s.
    for (let step = 0; step < 19; step += 1) fireEvent.wheel(grid, { ctrlKey: true, deltaY: -100, clientX: 0 });
    expect(pictured()).toEqual(["s0", "s10"]);
    fireEvent.wheel(grid, { shiftKey: true, deltaY: 100000, clientX: 300 });
    expect(pictured()).toEqual(["s58"]);
  });

  it("selects what a marquee touches on unlocked tracks", () => {
    show(start());
    const lanes = document.querySelector(".timeline-tracks")!;
    drag(lanes, [250, TRACKS_TOP + 2], [300, rowY(1)], [500, rowY(1)]);
    expect(useTimelineStore.getState().selectedClipIds).toEqual(["b"]);
    drag(lanes, [50, TRACKS_TOP + 2], [52, TRACKS_TOP + 3]);
    expect(useTimelineStore.getState().selectedClipIds).toEqual([]);
    // The locked V1's clip lies under the marquee too.
    drag(lanes, [50, TRACKS_TOP + 2], [100, rowY(1)]);
    expect(useTimelineStore.getState().selectedClipIds).toEqual(["a"]);
  });

  it("names a failed menu action in the status bar", async () => {
    const statusPosts = recordStatusPosts();
    const messages = statusPosts.lines;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.fail("open_output_file", "gone");
    useTimelineStore.getState().loadTimeline({ ...start(), tracks: start().tracks.map((track) => ({ ...track, locked: false })) });
    render(<TimelineEditor />);
    fireEvent.contextMenu(clip("c"), { clientX: 50, clientY: rowY(1) });
    expect(useTimelineStore.getState().selectedClipIds).toEqual(["c"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Open" }));
    await waitFor(() => expect(messages).toEqual(["Open failed."]));
    expect(host.lastCall("open_output_file").wire).toEqual({ path: "/home/ana/Cut/inputs/c.mp4" });
    statusPosts.stop();
    // The line is kept by key: a language chosen afterwards redraws it, the action's name included.
    await act(() => i18n.changeLanguage("zh-Hant"));
    expect(currentStatusLine()).toBe("開啟失敗。");
    await act(() => i18n.changeLanguage("en"));
  });

  it("says in the reveal's own words why Show in Folder opened nothing", async () => {
    const statusPosts = recordStatusPosts();
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const failure = "Failed to reveal '/home/ana/Cut/inputs/c.mp4': no session bus; xdg-open exited with status 4";
    host.fail("reveal_output_file", failure);
    useTimelineStore.getState().loadTimeline({ ...start(), tracks: start().tracks.map((track) => ({ ...track, locked: false })) });
    render(<TimelineEditor />);
    fireEvent.contextMenu(clip("c"), { clientX: 50, clientY: rowY(1) });
    fireEvent.click(screen.getByRole("menuitem", { name: "Show in Folder" }));
    await waitFor(() => expect(statusPosts.lines).toEqual([failure]));
    expect(logged).toHaveBeenCalledWith("[Timeline] Show in Folder failed", failure);
    expect(host.lastCall("reveal_output_file").wire).toEqual({ path: "/home/ana/Cut/inputs/c.mp4" });
    expect(screen.queryByRole("menu")).toBeNull();
    statusPosts.stop();
  });
});

describe("commands and keys", () => {
  const start = () =>
    timelineOf(
      [
        trackOf("V2", [clipAt("top", 0, 4)]),
        trackOf("V1", [clipAt("a", 0, 2), clipAt("b", 2, 2)]),
        trackOf("A1", [clipAt("song", 0, 4, { kind: "audio" })]),
      ],
      { playheadSeconds: 1, playheadFrame: 24 },
    );
  const key = (key: string, extra: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(window, { key, ...extra });
  const pressOutside = () => fireEvent.pointerDown(document.body);
  const pressInside = () => fireEvent.pointerDown(document.querySelector(".timeline-track-head")!);

  it("splits the selected clips at the playhead with Ctrl+B, else every unlocked picture clip under it", () => {
    show(start());
    act(() => useTimelineStore.getState().selectClip("song"));
    key("b", { ctrlKey: true });
    expect(layout(useTimelineStore.getState().timeline).A1).toHaveLength(2);
    expect(layout(useTimelineStore.getState().timeline).V1).toHaveLength(2);
    act(() => useTimelineStore.getState().selectClip(null));
    key("b", { ctrlKey: true });
    const after = layout(useTimelineStore.getState().timeline);
    expect([after.V2!.length, after.V1!.length, after.A1!.length]).toEqual([2, 3, 2]);
    key("z", { ctrlKey: true });
    expect(layout(useTimelineStore.getState().timeline).V1).toHaveLength(2);
  });

  it("lets Q, W and Ctrl+A act only after a press in the timeline", () => {
    show(start());
    const outputs: OutputAsset[] = [{ id: "o", kind: "image", name: "o.png" }];
    act(() => {
      useOutputsStore.setState({ outputs });
      useOutputsStore.getState().selectOutput("o");
    });
    const clearGraph = vi.fn();
    const disconnect = connectTimelinePorts({ clearGraphSelection: clearGraph });
    pressOutside();
    key("q");
    key("a", { ctrlKey: true });
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["top@0-4"]);
    expect(useTimelineStore.getState().selectedClipIds).toEqual([]);
    pressInside();
    key("q");
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["top@1-4"]);
    key("w", { altKey: true });
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["top@1-4"]);
    act(() => useTimelineStore.getState().setPlayheadSeconds(3));
    key("w");
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["top@1-3"]);
    key("a", { ctrlKey: true });
    expect([...useTimelineStore.getState().selectedClipIds].sort()).toEqual(["a", "b", "song", "top"]);
    expect(useOutputsStore.getState().selectedOutputId).toBeNull();
    expect(clearGraph).toHaveBeenCalledOnce();
    disconnect();
  });

  it("deletes the selection from anywhere outside text entry, and never while typing", () => {
    show(start());
    act(() => useTimelineStore.getState().selectClip("a"));
    const input = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(input, { key: "Delete" });
    expect(layout(useTimelineStore.getState().timeline).V1).toHaveLength(2);
    pressOutside();
    key("Delete");
    expect(layout(useTimelineStore.getState().timeline).V1).toEqual(["b@0-2"]);
    input.remove();
  });

  it("offers Group for a mixed selection and Ungroup once grouped", () => {
    show(start());
    const button = () => screen.getByRole("button", { name: /^(Group|Ungroup)$/ }) as HTMLButtonElement;
    expect(button().disabled).toBe(true);
    act(() => useTimelineStore.getState().selectClips(["a", "song"]));
    expect(button().textContent).toBe("Group");
    fireEvent.click(button());
    expect(button().textContent).toBe("Ungroup");
    fireEvent.click(button());
    expect(button().textContent).toBe("Group");
  });
});

describe("drops from the panels", () => {
  // Without the magnet the main track keeps the drop time instead of packing the clip to 0.
  beforeEach(() => useSettingsStore.getState().setAppearanceToggle("mainTrackMagnet", false));
  const start = () => timelineOf([trackOf("V1", []), trackOf("A1", [])]);
  const drop = (trackId: string, payload: TimelineDragPayload, clientX = 250) =>
    dropAt(document.querySelector(`[data-track-id="${trackId}"]`)!, transferOf(TIMELINE_DRAG_TYPE, payload), clientX);
  const film: TimelineDragPayload = { kind: "project-item", mediaKind: "video", name: "film.mp4", path: "/home/ana/media/film.mp4" };

  it("puts a Files video dropped on an audio track on the first video track, with the answered path", async () => {
    host.reply("import_workflow_dependency", "/home/ana/Cut/inputs/ab12.mp4");
    show(start());
    drop("A1", film);
    await waitFor(() => expect(useTimelineStore.getState().timeline.tracks[0]!.clips).toHaveLength(1));
    expect(useTimelineStore.getState().timeline.tracks[0]!.clips[0]).toMatchObject({ startSeconds: 2.5, durationSeconds: 5, kind: "video" });
    expect(host.lastCall("import_workflow_dependency").wire).toMatchObject({ workflowPath: FLOW, name: "film.mp4", path: "/home/ana/media/film.mp4" });
    expect(useTimelineStore.getState().timeline.tracks[0]!.clips[0]!.asset).toEqual({ kind: "video", name: "film.mp4", projectPath: "/home/ana/Cut/inputs/ab12.mp4" });
  });

  it("takes a drop aimed at a locked track and puts it on the first unlocked track that takes it", async () => {
    host.reply("import_workflow_dependency", "/home/ana/Cut/inputs/ab12.mp4");
    // An empty track above V1 would be dropped as empty, so the locked one holds a clip.
    show(timelineOf([trackOf("V2", [clipAt("kept", 8, 2)], { locked: true }), trackOf("V1", []), trackOf("A1", [])]));
    const locked = document.querySelector('[data-track-id="V2"]')!;
    const over = createEvent.dragOver(locked, { dataTransfer: transferOf(TIMELINE_DRAG_TYPE, film) });
    fireEvent(locked, over);
    expect(over.defaultPrevented).toBe(true);
    drop("V2", film);
    await waitFor(() => expect(layout(useTimelineStore.getState().timeline).V1).toHaveLength(1));
    expect(layout(useTimelineStore.getState().timeline).V2).toEqual(["kept@8-10"]);
  });

  it("copies nothing when FFmpeg is missing and its setup is declined", async () => {
    host.reply("ffmpeg_status", NOT_SET_UP);
    useFfmpegSetupStore.setState({ status: NOT_SET_UP });
    show(start());
    drop("V1", film);
    await waitFor(() => expect(useFfmpegSetupStore.getState().setupOpen).toBe(true));
    act(() => closeFfmpegSetup());
    await act(async () => await Promise.resolve());
    expect(host.callsOf("import_workflow_dependency")).toEqual([]);
    expect(layout(useTimelineStore.getState().timeline).V1).toEqual([]);
  });

  it("adds no clip when the workflow changes during the copy, and says so", async () => {
    const messages: string[] = [];
    const listen = (event: Event) => messages.push((event as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener("zuvi-studio:status-message", listen);
    host.reply("import_workflow_dependency", () => {
      setActiveWorkflowPath("/home/ana/Other/Other.zvw");
      return "/home/ana/Cut/inputs/ab12.mp4";
    });
    show(start());
    drop("V1", film);
    await waitFor(() => expect(messages).toEqual(["Error: Workflow changed during import."]));
    expect(layout(useTimelineStore.getState().timeline).V1).toEqual([]);
    expect(screen.queryByText("Preparing media...")).toBeNull();
    window.removeEventListener("zuvi-studio:status-message", listen);
  });

  it("copies a dropped output into the workflow and names the copy in the clip", async () => {
    const output: OutputAsset = { id: "still", kind: "image", name: "still.png", path: "/home/ana/Old/outputs/still.png" };
    useOutputsStore.setState({ outputs: [output] });
    host.reply("import_workflow_dependency", "/home/ana/Cut/inputs/7-still.png");
    show(start());
    drop("V1", { kind: "output", outputId: "still" }, 100);
    await waitFor(() => expect(useTimelineStore.getState().timeline.tracks[0]!.clips).toHaveLength(1));
    const added = useTimelineStore.getState().timeline.tracks[0]!.clips[0]!;
    expect([added.kind, added.startSeconds, added.durationSeconds]).toEqual(["image", 1, 4]);
    expect(added.asset?.path).toBe("/home/ana/Cut/inputs/7-still.png");
    expect(useOutputsStore.getState().outputs.some((record) => record.id === added.asset?.outputId && record.path === added.asset?.path)).toBe(true);
  });

  it("adds nothing for a text output", async () => {
    useOutputsStore.setState({ outputs: [{ id: "note", kind: "text", name: "note.txt" }] });
    show(start());
    drop("V1", { kind: "output", outputId: "note" });
    await act(async () => await Promise.resolve());
    expect(host.callsOf("import_workflow_dependency")).toEqual([]);
  });
});

describe("the director lane", () => {
  it("places a Node Library template as a numbered AI shot at the snapped drop time", () => {
    show(timelineOf([trackOf("V1", []), trackOf("A1", [])]));
    dropAt(document.querySelector(".timeline-director-lane")!, transferOf(GRAPH_DRAG_TYPE, { kind: "node-template", templateType: "text_to_image" }), 250);
    const [shot] = useTimelineStore.getState().timeline.directorClips;
    expect(shot).toMatchObject({ startSeconds: 2.5, durationSeconds: 4, status: "draft" });
    const drawn = document.querySelector(".director-shot")!;
    expect(within(drawn as HTMLElement).getByText("AI 01")).toBeTruthy();
    expect(drawn.querySelector(".director-shot-description")!.textContent).toBe(`Image / ${shot!.model}`);
  });

  // The engine refuses a drop whose effect the source does not allow: Node
  // Library drags allow only a move, so a copy offered to them never lands.
  it.each([
    ["a Node Library drag that allows only a move", "move", "move"],
    ["a drag that allows copying", "copyMove", "copy"],
    ["a drag that allows anything", "all", "copy"],
  ])("offers %s the effect %s allows", (_case, effectAllowed, expected) => {
    show(timelineOf([trackOf("V1", []), trackOf("A1", [])]));
    const transfer = Object.assign(transferOf(GRAPH_DRAG_TYPE, { kind: "node-template", templateType: "text_to_image" }), { effectAllowed });
    const over = createEvent.dragOver(document.querySelector(".timeline-director-lane")!, { dataTransfer: transfer });
    fireEvent(document.querySelector(".timeline-director-lane")!, over);
    expect(over.defaultPrevented).toBe(true);
    expect(transfer.dropEffect).toBe(expected);
  });

  it("titles a shot without generator by number and source count, and keeps its chips inside it", () => {
    const sources = [{ id: "s1", kind: "image" as const, name: "ref", startSeconds: 1, durationSeconds: 1 }, { id: "s2", kind: "image" as const, name: "two", startSeconds: 0, durationSeconds: 0.5 }];
    show(timelineOf([trackOf("V1", []), trackOf("A1", [])], { directorClips: [{ id: "d", name: "Plan", model: "Sketch", startSeconds: 2, durationSeconds: 3, sources }] }));
    expect(screen.getByText("Shot 01")).toBeTruthy();
    expect(screen.getByText("Sketch / 2 sources")).toBeTruthy();
    drag(document.querySelector('[data-source-id="s1"]')!, [350, 50], [360, 50], [900, 50]);
    const moved = useTimelineStore.getState().timeline.directorClips[0]!.sources.find((source) => source.id === "s1")!;
    expect(moved.startSeconds).toBe(2);
  });

  it("moves a shot by its title and trims it by its end, taking the selection and making one undo step each", () => {
    act(() => useOutputsStore.setState({ selectedOutputId: "picked" }));
    show(timelineOf([trackOf("V1", []), trackOf("A1", [])], { directorClips: [{ id: "d", name: "Plan", startSeconds: 2, durationSeconds: 3, sources: [] }] }));
    const shot = () => useTimelineStore.getState().timeline.directorClips[0]!;
    drag(document.querySelector(".director-shot-title")!, [250, 30], [400, 30], [550, 30]);
    expect(shot()).toMatchObject({ startSeconds: 5, durationSeconds: 3 });
    expect(useTimelineStore.getState().selectedClipIds).toEqual(["d"]);
    expect(useOutputsStore.getState().selectedOutputId).toBeNull();
    drag(document.querySelector(".director-shot .clip-handle-end")!, [800, 30], [900, 30]);
    expect(shot()).toMatchObject({ startSeconds: 5, durationSeconds: 4 });
    expect(useTimelineStore.getState().undoStack).toHaveLength(2);
    act(() => useTimelineStore.getState().undo());
    expect(shot()).toMatchObject({ startSeconds: 5, durationSeconds: 3 });
  });

  it("opens a clip with only a remote address in the browser", async () => {
    host.reply("open_external_url", null);
    // The clip's media cannot be fetched (as offline), so it keeps only its
    // address; the download goes through the native side alone.
    host.fail("download_output_media", "Download failed: offline");
    const pageFetch = vi.spyOn(globalThis, "fetch");
    show(timelineOf([trackOf("V1", [clipAt("web", 0, 2, { asset: { kind: "video", url: "https://cdn.example/web.mp4" } })]), trackOf("A1", [])]));
    fireEvent.contextMenu(clip("web"), { clientX: 50, clientY: rowY(0) });
    fireEvent.click(screen.getByRole("menuitem", { name: "Open" }));
    await waitFor(() => expect(host.callsOf("open_external_url")).toHaveLength(1));
    expect(host.lastCall("open_external_url").wire).toMatchObject({ url: "https://cdn.example/web.mp4" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(host.callsOf("download_output_media").map((call) => call.wire)).toMatchObject([{ url: "https://cdn.example/web.mp4" }]);
    expect(pageFetch).not.toHaveBeenCalled();
  });
});
