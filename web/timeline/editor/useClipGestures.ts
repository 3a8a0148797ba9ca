// Presses on a clip: moving it (alone or with the selection), trimming its
// ends and setting its volume. Each gesture writes the store without history
// while it runs and commits one snapshot on release.

import { useEffect, useRef, useState, type RefObject, type PointerEvent as ReactPointerEvent } from "react";

import { findTimelineClip, framesToSeconds, mainTrackIndex, secondsToFrames, type Timeline } from "../model";
import { mainTrackMagnet } from "../ports";
import { useTimelineStore } from "../timelineStore";
import { MOVE_THRESHOLD_PX, asksForNewTrack, autoscrollStep, targetTrackId, trimClipEnd, trimClipStart, trimStartOf, volumeAtHeight } from "./gestures";
import { placeSingleClip } from "./placement";
import { followPointer, type Axis } from "./pointer";
import { snapClipStart, snapTime } from "./snap";
import { clearOtherSelections } from "./useTimelineKeyboard";

const OPEN = { min: 0, max: Number.POSITIVE_INFINITY };

/** The store as it is at this moment of a gesture: a gesture outlives the render that started it. */
const store = () => useTimelineStore.getState();
const magnetOn = mainTrackMagnet;

function makeGhost(element: HTMLElement): HTMLElement {
  const box = element.getBoundingClientRect();
  const ghost = element.cloneNode(true) as HTMLElement;
  ghost.className = `${element.className} clip-ghost`;
  Object.assign(ghost.style, { position: "fixed", left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px`, pointerEvents: "none" });
  document.body.appendChild(ghost);
  return ghost;
}

export interface ClipGestures {
  onClipDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string): void;
  onTrimDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string, edge: "start" | "end"): void;
  onVolumeDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string): void;
  /** The clip following the pointer, if any. */
  draggingId: string | null;
  /** Where a "New track" marker shows while a move asks for one. */
  newTrackRow: "top" | "bottom" | null;
}

export function useClipGestures(
  axis: Axis,
  tracks: RefObject<HTMLDivElement | null>,
  fps: number,
  pointsExcluding: (ids: ReadonlySet<string>) => number[],
): ClipGestures {
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [newTrackRow, setNewTrackRow] = useState<"top" | "bottom" | null>(null);
  const ghosts = useRef(new Set<HTMLElement>());

  useEffect(() => {
    const all = ghosts.current;
    return () => {
      for (const ghost of all) ghost.remove();
      all.clear();
    };
  }, []);

  const onClipDown = (event: ReactPointerEvent<HTMLDivElement>, clipId: string) => {
    const state = store();
    const pressed = findTimelineClip(state.timeline, clipId);
    if (event.button !== 0 || !pressed || pressed.track.locked) return;
    event.stopPropagation();
    const { clip } = pressed;
    const modifier = event.ctrlKey || event.metaKey || event.shiftKey;
    const inMultiple = state.selectedClipIds.length > 1 && state.selectedClipIds.includes(clip.id);
    if (modifier) state.toggleClipSelection(clip.id);
    else if (!inMultiple) state.selectClip(clip.id);
    clearOtherSelections();
    if (modifier) return;
    const element = event.currentTarget;
    const startX = event.clientX;
    const startY = event.clientY;
    const grab = axis.secondsAt(event.clientX) - clip.startSeconds;
    const moving = store().selectedClipIds;
    const several = moving.length > 1;
    const excluded = new Set(several ? moving : [clip.id]);
    let snapshot: Timeline | null = null;
    let ghost: HTMLElement | null = null;
    let newTrack = false;
    followPointer(
      (move) => {
        if (snapshot === null) {
          if (Math.hypot(move.clientX - startX, move.clientY - startY) < MOVE_THRESHOLD_PX) return;
          snapshot = store().captureHistorySnapshot();
          ghost = makeGhost(element);
          ghosts.current.add(ghost);
          setDraggingId(clip.id);
        }
        if (ghost) ghost.style.transform = `translate(${move.clientX - startX}px, ${move.clientY - startY}px)`;
        const area = tracks.current?.parentElement;
        if (area) {
          const box = area.getBoundingClientRect();
          area.scrollTop += autoscrollStep(move.clientY, box.top, box.bottom);
        }
        const now = store();
        const current = findTimelineClip(now.timeline, clip.id);
        if (!current) return;
        const proposed = snapClipStart(axis.secondsAt(move.clientX) - grab, current.clip.durationSeconds, pointsExcluding(excluded), axis.radius());
        if (several) {
          const delta = proposed - current.clip.startSeconds;
          if (delta !== 0) now.moveClips(moving, delta, { recordHistory: false });
          return;
        }
        const row = axis.rowAt(move.clientY);
        newTrack = asksForNewTrack(now.timeline, clip.id, row);
        setNewTrackRow(newTrack ? (row < 0 || current.clip.kind !== "audio" ? "top" : "bottom") : null);
        const target = targetTrackId(now.timeline, current.clip, current.track.id, row, newTrack);
        const place = placeSingleClip(now.timeline, clip.id, target, current.track.id, secondsToFrames(proposed, fps), magnetOn());
        if (place) now.moveClip(clip.id, place.trackId, framesToSeconds(place.frame, fps), { recordHistory: false });
      },
      () => {
        if (ghost) {
          ghost.remove();
          ghosts.current.delete(ghost);
        }
        setDraggingId(null);
        setNewTrackRow(null);
        const now = store();
        if (snapshot === null) {
          if (inMultiple) now.selectClip(clip.id);
          return;
        }
        if (several) now.settleClips(moving, { recordHistory: false });
        else {
          if (newTrack) now.moveClipToNewTrack(clip.id, { recordHistory: false });
          now.settleClip(clip.id, { recordHistory: false });
        }
        now.commitHistorySnapshot(snapshot);
      },
    );
  };

  const onTrimDown = (event: ReactPointerEvent<HTMLDivElement>, clipId: string, edge: "start" | "end") => {
    const state = store();
    const pressed = findTimelineClip(state.timeline, clipId);
    if (event.button !== 0 || !pressed || pressed.track.locked) return;
    event.stopPropagation();
    const { clip, track } = pressed;
    state.selectClip(clip.id);
    clearOtherSelections();
    const index = state.timeline.tracks.findIndex((candidate) => candidate.id === track.id);
    const ripple = index === mainTrackIndex(state.timeline, magnetOn());
    const trim = trimStartOf(clip, track, ripple, fps);
    const snapshot = state.captureHistorySnapshot();
    const startX = event.clientX;
    const excluded = new Set([clip.id]);
    followPointer(
      (move) => {
        const pointer = secondsToFrames(snapTime(axis.secondsAt(move.clientX), pointsExcluding(excluded), axis.radius(), OPEN), fps);
        const delta = Math.round((move.clientX - startX) / Math.max(0.001, axis.pixelsPerFrame()));
        const patch = edge === "start" ? trimClipStart(trim, pointer, delta) : trimClipEnd(trim, pointer);
        store().updateClip(clip.id, patch, { recordHistory: false });
      },
      () => store().commitHistorySnapshot(snapshot),
    );
  };

  const onVolumeDown = (event: ReactPointerEvent<HTMLDivElement>, clipId: string) => {
    const found = findTimelineClip(store().timeline, clipId);
    if (event.button !== 0 || !found || found.track.locked) return;
    const { clip } = found;
    event.stopPropagation();
    const area = event.currentTarget;
    const snapshot = store().captureHistorySnapshot();
    const set = (clientY: number) => {
      const box = area.getBoundingClientRect();
      store().updateClip(clip.id, { volume: volumeAtHeight(clientY - box.top, box.height) }, { recordHistory: false });
    };
    set(event.clientY);
    followPointer((move) => set(move.clientY), () => store().commitHistorySnapshot(snapshot));
  };

  return { onClipDown, onTrimDown, onVolumeDown, draggingId, newTrackRow };
}
