import { describe, expect, it } from "vitest";

import { moveClips, reconcileSelection, splitClips } from "./edits";
import { clipAt, layout, timelineOf, trackOf } from "./fixtures";
import { normalizeTimeline } from "./normalize";
import { moveClipToNewTrack, packMainTrack, renumberTracks, settleClip } from "./tracks";
import type { Timeline } from "./timeline";

const normalized = (...args: Parameters<typeof timelineOf>): Timeline => normalizeTimeline(timelineOf(...args));

describe("renumberTracks", () => {
  it("drops the emptied V2 and renames V3 to V2, keeping the last video and first audio track", () => {
    const timeline = normalized([
      trackOf("V3", [clipAt("top", 0, 1)], { hidden: true }),
      trackOf("V2", []),
      trackOf("V1", []),
      trackOf("A1", []),
      trackOf("A2", []),
    ]);
    const renumbered = renumberTracks(timeline);
    expect(renumbered.tracks.map(({ id, name }) => [id, name])).toEqual([
      ["V2", "Video 2"],
      ["V1", "Video 1"],
      ["A1", "Audio 1"],
    ]);
    expect(renumbered.tracks[0]).toMatchObject({ hidden: true, clips: [{ id: "top" }] });
  });

  it("keeps other kinds with their ids and skips those ids when numbering", () => {
    const image = { ...trackOf("V1", []), kind: "image" as const, name: "Stills" };
    const timeline = normalized([trackOf("track-new", [clipAt("a", 0, 1)]), image, trackOf("V9", [clipAt("b", 0, 1)])]);
    expect(renumberTracks(timeline).tracks.map(({ id, name }) => [id, name])).toEqual([
      ["V3", "Video 3"],
      ["V1", "Stills"],
      ["V2", "Video 2"],
    ]);
  });

  it("answers the same timeline when the numbering already holds", () => {
    const timeline = normalized([trackOf("V2", [clipAt("a", 0, 1)]), trackOf("V1", []), trackOf("A1", [])]);
    expect(renumberTracks(timeline)).toBe(timeline);
  });

  it("gives a clip its own top video track or bottom audio track", () => {
    const timeline = normalized([trackOf("V1", [clipAt("a", 0, 1), clipAt("b", 1, 1)]), trackOf("A1", [])]);
    const video = moveClipToNewTrack(timeline, "b");
    expect(layout(video)).toEqual({ V2: ["b@1-2"], V1: ["a@0-1"], A1: [] });
    const withAudio = normalized([trackOf("V1", []), trackOf("A1", [clipAt("s", 0, 1, { kind: "audio" })])]);
    expect(moveClipToNewTrack(withAudio, "s").tracks.map((track) => track.id)).toEqual(["V1", "A1", "A2"]);
    expect(moveClipToNewTrack(timeline, "missing")).toBe(timeline);
  });
});

describe("packMainTrack", () => {
  const v1 = () => trackOf("V1", [clipAt("a", 0, 4), clipAt("b", 6, 4), clipAt("c", 12, 2)]);

  it.each([
    // The new clip's centre (5 s) lies between the centres of a (2 s) and b (8 s).
    ["magnet on", true, { V1: ["a@0-4", "new@4-6", "b@6-10", "c@10-12"] }],
    ["magnet off", false, { V1: ["a@0-4", "new@4-6", "b@6-10", "c@12-14"] }],
  ])("%s", (_name, magnet, expected) => {
    const track = v1();
    track.clips.push(clipAt("new", 4, 2));
    const timeline = normalized([track]);
    const packed = packMainTrack(timeline, "new", magnet);
    expect(layout(packed)).toEqual(expected);
    if (!magnet) expect(packed).toBe(timeline);
  });

  it("puts a moved clip by its centre and answers the same timeline when packed already", () => {
    const timeline = normalized([trackOf("V1", [clipAt("a", 0, 4), clipAt("b", 4, 4), clipAt("m", 4.5, 2)])]);
    expect(layout(packMainTrack(timeline, "m", true))).toEqual({ V1: ["a@0-4", "m@4-6", "b@6-10"] });
    const packed = normalized([trackOf("V1", [clipAt("a", 0, 4), clipAt("b", 4, 4)])]);
    expect(packMainTrack(packed, undefined, true)).toBe(packed);
  });

  it("moves a grouped clip of another track with its main-track member, as far as its neighbour allows", () => {
    const timeline = normalized([
      trackOf("V2", [clipAt("n", 0, 4), clipAt("m", 5, 2, { groupId: "g" }), clipAt("r", 9, 1, { groupId: "h" })]),
      trackOf("V1", [clipAt("a", 0, 2), clipAt("b", 5, 2, { groupId: "g" }), clipAt("c", 9, 1, { groupId: "h" })]),
    ]);
    // b moves 3 s left and m follows to n's end; c moves 5 s left and r follows to m's new end.
    expect(layout(packMainTrack(timeline, undefined, true))).toEqual({
      V2: ["n@0-4", "m@4-6", "r@6-7"],
      V1: ["a@0-2", "b@2-4", "c@4-5"],
    });
  });

  it("leaves a locked main track alone", () => {
    const timeline = normalized([trackOf("V1", [clipAt("a", 3, 1)], { locked: true })]);
    expect(packMainTrack(timeline, undefined, true)).toBe(timeline);
  });
});

describe("settleClip", () => {
  it.each([
    // The emptied V3 is dropped.
    ["on V1 it stays (and is packed)", "V1", { V2: ["b@0-4"], V1: ["a@0-4", "x@4-6"] }],
    ["on V2 it goes to the nearest free track above", "V2", { V3: ["x@2-4"], V2: ["b@0-4"], V1: ["a@0-4"] }],
  ])("a clip added over another %s", (_name, trackId, expected) => {
    const tracks = [trackOf("V3", []), trackOf("V2", [clipAt("b", 0, 4)]), trackOf("V1", [clipAt("a", 0, 4)])];
    tracks.find((track) => track.id === trackId)!.clips.push(clipAt("x", 2, 2));
    const settled = packMainTrack(settleClip(normalized(tracks), "x", true), "x", true);
    expect(layout(settled)).toEqual(expected);
  });

  it("opens a new top track when every track above is taken or locked", () => {
    const timeline = normalized([
      trackOf("V3", [clipAt("c", 0, 4)]),
      trackOf("V2", [clipAt("b", 0, 4), clipAt("x", 1, 2)]),
      trackOf("V1", [], { locked: false }),
    ]);
    expect(layout(settleClip(timeline, "x", true))).toEqual({ V4: ["x@1-3"], V3: ["c@0-4"], V2: ["b@0-4"], V1: [] });
  });

  it("sends audio to the nearest free track below", () => {
    const sound = (id: string, start: number) => clipAt(id, start, 3, { kind: "audio" });
    const timeline = normalized([trackOf("V1", []), trackOf("A1", [sound("s", 0), sound("t", 1)]), trackOf("A2", [sound("u", 5)])]);
    expect(layout(settleClip(timeline, "t", true))).toEqual({ V1: [], A1: ["s@0-3"], A2: ["t@1-4", "u@5-8"] });
  });
});

describe("moveClips", () => {
  const timeline = normalized([
    trackOf("V2", [clipAt("left", 0, 2), clipAt("mover", 3, 2), clipAt("right", 6, 2)]),
    trackOf("V1", [clipAt("a", 1, 2), clipAt("b", 3, 2)]),
  ]);

  it.each([
    ["stops at the still neighbour on the right", ["mover"], 5, "mover@4-6"],
    ["stops at the still neighbour on the left", ["mover"], -5, "mover@2-4"],
    ["moves whole frames", ["mover"], 0.52, "mover@3.5-5.5"],
    ["never before frame 0, even on the main track", ["a", "b"], -3, "a@0-2"],
  ])("%s", (_name, ids, delta, expected) => {
    const moved = moveClips(timeline, ids, delta, true);
    expect(Object.values(layout(moved)).flat()).toContain(expected);
  });

  it("passes neighbours on the main track, and changes nothing for a zero move", () => {
    expect(layout(moveClips(timeline, ["a"], 3, true)).V1).toEqual(["b@3-5", "a@4-6"]);
    expect(moveClips(timeline, ["mover"], 0.01, true)).toBe(timeline);
    expect(moveClips(timeline, ["left"], -1, true)).toBe(timeline);
  });
});

describe("splitClips", () => {
  const timeline = normalized([
    trackOf("V2", [clipAt("g1", 0, 4, { groupId: "g" }), clipAt("fast", 6, 4, { speed: 2, sourceInFrame: 0 })]),
    trackOf("V1", [clipAt("g2", 0, 4, { groupId: "g" })]),
    trackOf("A1", [clipAt("locked", 0, 4, { kind: "audio" })], { locked: true }),
  ]);

  it.each([0, 4])("does nothing at a clip's exact edge (%d s)", (seconds) => {
    expect(splitClips(timeline, ["g1"], seconds)).toEqual({ timeline, rightIds: [] });
  });

  it("counts the left part's media time at the clip's speed", () => {
    const { timeline: split, rightIds } = splitClips(timeline, ["fast"], 7.5);
    const [, left, right] = split.tracks[0]!.clips;
    expect(left).toMatchObject({ id: "fast", durationFrames: 36, sourceInFrame: 0, sourceOutFrame: 72, sourceOutSeconds: 3 });
    expect(right).toMatchObject({ id: rightIds[0], startFrame: 180, durationFrames: 60, sourceInFrame: 72, sourceInSeconds: 3 });
    expect(split.playheadFrame).toBe(180);
  });

  it("gives the right parts of one group one new group, and leaves locked tracks whole", () => {
    const { timeline: split, rightIds } = splitClips(timeline, ["g1", "g2", "locked"], 1);
    const rights = split.tracks.flatMap((track) => track.clips).filter((clip) => rightIds.includes(clip.id));
    expect(rights).toHaveLength(2);
    expect(rights[0]!.groupId).toMatch(/^group-/);
    expect(rights[1]!.groupId).toBe(rights[0]!.groupId);
    expect(split.tracks[2]!.clips).toHaveLength(1);
  });
});

describe("reconcileSelection", () => {
  const timeline = normalized(
    [trackOf("V1", [clipAt("free", 0, 1)]), trackOf("A1", [clipAt("held", 0, 1, { kind: "audio" })], { locked: true })],
    { directorClips: [{ id: "shot", name: "Shot", startSeconds: 0, durationSeconds: 1, sources: [] }] },
  );

  it.each([
    ["keeps what may be selected as the same object", { selectedClipId: "free", selectedClipIds: ["shot", "free"] }, "same"],
    ["drops locked and missing ids", { selectedClipId: "held", selectedClipIds: ["free", "held", "gone"] }, { selectedClipId: "free", selectedClipIds: ["free"] }],
    ["makes the list the kept clip when it lacks it", { selectedClipId: "shot", selectedClipIds: ["held"] }, { selectedClipId: "shot", selectedClipIds: ["shot"] }],
    ["ends empty", { selectedClipId: "gone", selectedClipIds: [] }, { selectedClipId: null, selectedClipIds: [] }],
  ])("%s", (_name, selection, expected) => {
    const kept = reconcileSelection(timeline, selection);
    if (expected === "same") expect(kept).toBe(selection);
    else expect(kept).toEqual(expected);
  });
});
