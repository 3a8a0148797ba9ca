// The lanes below the timeline header: toolbar, ruler, director lane and
// tracks on one zoomable axis, and every pointer gesture on them. Gestures
// write the store without history while they run and commit one snapshot.

import { Eye, EyeOff, Lock, LockOpen, Volume2, VolumeX } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type PointerEvent as ReactPointerEvent } from "react";

import { hasTimelineDrag, readGraphDragPayload, readTimelineDragPayload, timelineDropEffect } from "../../model";
import { useOutputsStore } from "../../outputs";
import { useSettingsTranslation } from "../../i18n";
import { useSettingsStore } from "../../shell";
import {
  clipCentre,
  clipDurationFrames,
  clipStartFrame,
  findTimelineClip,
  framesToSeconds,
  mainTrackIndex,
  normalizeFps,
  secondsToFrames,
  type Timeline,
  type TimelineClip,
  type TimelineTrack,
} from "../model";
import { ClipMedia, useTimelineMedia } from "../media";
import { useTimelineStore } from "../timelineStore";
import {
  INITIAL_VIEW,
  ZOOM_IN_STEP,
  ZOOM_OUT_STEP,
  axisFrames,
  centreViewAt,
  dragPanThumb,
  fitViewToMaximum,
  frameAtOffset,
  framePercent,
  maximumZoom,
  mediaWindow,
  panBy,
  panThumb,
  zoomAt,
  zoomPercent,
  type TimelineView,
} from "./axis";
import { groupActionFor, runGroupAction, splitAtPlayhead } from "./commands";
import { followPointer, type Axis } from "./pointer";
import { DirectorLane, type LaneToggles } from "./DirectorLane";
import { directorClipFromTemplate } from "./drops";
import { carriesTrackMedia, dropFilesOnTrack, trackMediaFiles } from "./fileDrop";
import {
  MOVE_THRESHOLD_PX,
  asksForNewTrack,
  autoscrollStep,
  fitIntoGap,
  isMarqueeDrag,
  neighbourSpans,
  targetTrackId,
  trimClipEnd,
  trimClipStart,
  trimStartOf,
  volumeAtHeight,
} from "./gestures";
import { dropPayloadOnTrack, useTimelineCopyStore } from "./payloadDrop";
import { rulerSteps, rulerTicks } from "./ruler";
import { snapClipStart, snapPoints, snapRadiusSeconds, snapTime } from "./snap";
import { TimelineClipMenu, type ClipMenuPlace } from "./TimelineClipMenu";
import { clearOtherSelections, useTimelineKeyboard } from "./useTimelineKeyboard";
import { useWireDrops } from "./wireDrop";

export const TRACK_HEIGHT = 56;
const OPEN = { min: 0, max: Number.POSITIVE_INFINITY };

function useAxis(grid: React.RefObject<HTMLDivElement | null>, tracks: React.RefObject<HTMLDivElement | null>, view: TimelineView): Axis {
  const timeline = useTimelineStore((state) => state.timeline);
  const fps = normalizeFps(timeline.fps);
  const total = axisFrames(timeline.durationSeconds, fps);
  const rect = () => grid.current?.getBoundingClientRect() ?? new DOMRect(0, 0, 1, 1);
  return {
    secondsAt: (clientX) => {
      const box = rect();
      return framesToSeconds(frameAtOffset(clientX - box.left, box.width, view, total), fps);
    },
    pixelsPerFrame: () => (Math.max(1, rect().width) * view.zoom) / total,
    tickSeconds: () => {
      const box = rect();
      const steps = rulerSteps(total, fps, box.width, view.zoom);
      const first = frameAtOffset(0, box.width, view, total);
      const last = frameAtOffset(box.width, box.width, view, total);
      return rulerTicks(first, last, steps, fps)
        .filter((tick) => tick.major)
        .map((tick) => framesToSeconds(tick.frame, fps));
    },
    radius: () => snapRadiusSeconds(timeline.durationSeconds, rect().width, view.zoom),
    rowAt: (clientY) => Math.floor((clientY - (tracks.current?.getBoundingClientRect().top ?? 0)) / TRACK_HEIGHT),
  };
}

function makeGhost(element: HTMLElement): HTMLElement {
  const box = element.getBoundingClientRect();
  const ghost = element.cloneNode(true) as HTMLElement;
  ghost.className = `${element.className} clip-ghost`;
  Object.assign(ghost.style, { position: "fixed", left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px`, pointerEvents: "none" });
  document.body.appendChild(ghost);
  return ghost;
}

/** Where a single moved clip lands: the first of (target, own track) that takes it; null when nothing changes. */
function placeSingleClip(timeline: Timeline, clipId: string, targetId: string, ownId: string, proposedFrame: number, magnet: boolean): { trackId: string; frame: number } | null {
  const fps = normalizeFps(timeline.fps);
  const found = findTimelineClip(timeline, clipId);
  if (!found) return null;
  const duration = clipDurationFrames(found.clip, fps);
  const main = mainTrackIndex(timeline, magnet);
  for (const trackId of targetId === ownId ? [ownId] : [targetId, ownId]) {
    const index = timeline.tracks.findIndex((track) => track.id === trackId);
    const track = timeline.tracks[index];
    if (track === undefined) continue;
    let frame: number | null = proposedFrame;
    if (index !== main) {
      const centre = trackId === ownId ? clipCentre(found.clip, fps) : proposedFrame + duration / 2;
      frame = fitIntoGap(neighbourSpans(track, clipId, fps), centre, proposedFrame, duration);
      if (frame === null && trackId === ownId) frame = proposedFrame;
    }
    if (frame === null) continue;
    if (trackId === found.track.id && frame === clipStartFrame(found.clip, fps)) return null;
    return { trackId, frame };
  }
  return null;
}

/** What a press on a clip does; one stable object for the editor's lifetime, so clips redraw only when they change. */
interface ClipHandlers {
  onBodyDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string): void;
  onTrimDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string, edge: "start" | "end"): void;
  onVolumeDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string): void;
  onMenu(event: React.MouseEvent, clipId: string): void;
}

interface ClipViewProps {
  clip: TimelineClip;
  total: number;
  fps: number;
  selected: boolean;
  /** The clip follows the pointer: it gets a layer of its own, so its moves do not repaint the clips under its path. */
  dragging: boolean;
  /** Near enough to the view to draw its pictures and waveform. */
  withMedia: boolean;
  handlers: ClipHandlers;
}

const ClipView = memo(function ClipView({ clip, total, fps, selected, dragging, withMedia, handlers }: ClipViewProps) {
  const start = clipStartFrame(clip, fps);
  const duration = clipDurationFrames(clip, fps);
  const left = framePercent(start, total);
  const width = framePercent(start + duration, total) - left;
  const volume = clip.volume ?? 1;
  const classes = ["timeline-clip", `clip-${clip.kind}`];
  if (selected) classes.push("selected");
  if (dragging) classes.push("clip-dragging");
  return (
    <div
      className={classes.join(" ")}
      data-clip-id={clip.id}
      style={{ left: `${left}%`, width: `${width}%` }}
      title={clip.name}
      onPointerDown={(event) => handlers.onBodyDown(event, clip.id)}
      onContextMenu={(event) => handlers.onMenu(event, clip.id)}
    >
      <div className="clip-handle clip-handle-start" onPointerDown={(event) => handlers.onTrimDown(event, clip.id, "start")} />
      {withMedia ? <ClipMedia clip={clip} widthPercent={width} fps={fps} /> : null}
      <span className="clip-name">{clip.name}</span>
      {clip.groupId !== undefined ? <span className="clip-group-mark" aria-hidden="true" /> : null}
      {clip.kind === "audio" || clip.kind === "video" ? (
        <div className="clip-volume-area" onPointerDown={(event) => handlers.onVolumeDown(event, clip.id)}>
          <div className="clip-volume-line" style={{ top: `${(1 - volume) * 100}%` }} />
        </div>
      ) : null}
      <div className="clip-handle clip-handle-end" onPointerDown={(event) => handlers.onTrimDown(event, clip.id, "end")} />
    </div>
  );
});

interface TrackLaneProps {
  track: TimelineTrack;
  total: number;
  fps: number;
  selected: ReadonlySet<string>;
  draggingId: string | null;
  /** The frames whose clips draw their media. */
  media: { from: number; to: number };
  handlers: ClipHandlers;
  onDragOver(event: DragEvent<HTMLDivElement>): void;
  onDrop(event: DragEvent<HTMLDivElement>, trackId: string): void;
}

/** One track's row; a move on another track leaves it alone. */
const TrackLane = memo(function TrackLane({ track, total, fps, selected, draggingId, media, handlers, onDragOver, onDrop }: TrackLaneProps) {
  const classes = ["timeline-track", `track-${track.kind}`];
  if (track.locked) classes.push("locked");
  if (track.hidden || track.muted) classes.push("dimmed");
  return (
    <div
      className={classes.join(" ")}
      data-track-id={track.id}
      style={{ height: TRACK_HEIGHT }}
      onDragOver={onDragOver}
      onDrop={(event) => onDrop(event, track.id)}
    >
      {track.clips.map((clip) => (
        <ClipView
          key={clip.id}
          clip={clip}
          total={total}
          fps={fps}
          selected={selected.has(clip.id)}
          dragging={clip.id === draggingId}
          withMedia={clipStartFrame(clip, fps) <= media.to && clipStartFrame(clip, fps) + clipDurationFrames(clip, fps) >= media.from}
          handlers={handlers}
        />
      ))}
    </div>
  );
});

// A locked track takes a drop too: the drop goes to the first track that may take it.
function onTrackDragOver(event: DragEvent<HTMLDivElement>): void {
  if (!(hasTimelineDrag(event.dataTransfer) || carriesTrackMedia(event.dataTransfer))) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
}

/** The latest render's value, for handlers that must keep their identity across renders. */
function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

export function TimelineLanes() {
  const { t } = useSettingsTranslation();
  const timeline = useTimelineStore((state) => state.timeline);
  const selectedIds = useTimelineStore((state) => state.selectedClipIds);
  const magnet = useSettingsStore((state) => state.mainTrackMagnet);
  const copying = useTimelineCopyStore((state) => state.copying);
  const [view, setView] = useState<TimelineView>(INITIAL_VIEW);
  const [width, setWidth] = useState(1);
  const [newTrackRow, setNewTrackRow] = useState<"top" | "bottom" | null>(null);
  const [marquee, setMarquee] = useState<{ left: number; top: number; width: number; height: number } | null>(null);
  const [menu, setMenu] = useState<ClipMenuPlace | null>(null);
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [lanes, setLanes] = useState<LaneToggles>({
    visual: { enabled: true, locked: false },
    audio: { enabled: true, locked: false },
    text: { enabled: true, locked: false },
  });
  const grid = useRef<HTMLDivElement>(null);
  const tracksRef = useRef<HTMLDivElement>(null);
  const ghosts = useRef(new Set<HTMLElement>());
  const swallowAltUp = useRef(false);
  const axis = useAxis(grid, tracksRef, view);
  const fps = normalizeFps(timeline.fps);
  const total = axisFrames(timeline.durationSeconds, fps);
  const maximum = maximumZoom(total, width);
  const selected = useMemo(() => new Set(selectedIds), [selectedIds]);
  const near = mediaWindow(width, view, total);
  const media = useMemo(() => ({ from: near.from, to: near.to }), [near.from, near.to]);
  useTimelineKeyboard();
  useTimelineMedia(width * view.zoom);

  useLayoutEffect(() => {
    const element = grid.current;
    if (!element) return undefined;
    const measure = () => setWidth(Math.max(1, element.getBoundingClientRect().width));
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);

  useEffect(() => setView((current) => fitViewToMaximum(current, width, maximum)), [width, maximum]);

  useEffect(() => {
    const all = ghosts.current;
    return () => {
      for (const ghost of all) ghost.remove();
      all.clear();
    };
  }, []);

  // Ctrl+wheel must reach the timeline before the interface scale sees it, and React's wheel listener is passive.
  useEffect(() => {
    const element = grid.current;
    if (!element) return undefined;
    const onWheel = (event: WheelEvent) => {
      const box = element.getBoundingClientRect();
      if (event.ctrlKey || event.metaKey) {
        event.preventDefault();
        const factor = event.deltaY > 0 ? ZOOM_OUT_STEP : ZOOM_IN_STEP;
        setView((current) => zoomAt(current, factor, event.clientX - box.left, box.width, maximumZoom(total, box.width)));
        return;
      }
      const horizontal = Math.abs(event.deltaX) > Math.abs(event.deltaY);
      if (!(event.altKey || event.shiftKey || horizontal)) return;
      event.preventDefault();
      if (event.altKey) swallowAltUp.current = true;
      setView((current) => panBy(current, horizontal ? event.deltaX : event.deltaY, box.width));
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === "Alt" && swallowAltUp.current) {
        swallowAltUp.current = false;
        event.preventDefault();
        event.stopPropagation();
      }
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    window.addEventListener("keyup", onKeyUp, true);
    return () => {
      element.removeEventListener("wheel", onWheel);
      window.removeEventListener("keyup", onKeyUp, true);
    };
  }, [total]);

  const zoomButton = (factor: number) => setView((current) => zoomAt(current, factor, width / 2, width, maximum));

  const pointsExcluding = (ids: ReadonlySet<string>) => snapPoints(useTimelineStore.getState().timeline, axis.tickSeconds(), ids);
  const snapDropTime = (seconds: number) => snapTime(seconds, pointsExcluding(new Set()), axis.radius(), OPEN);
  useWireDrops(axis, snapDropTime);

  const onRulerDown = (event: ReactPointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const set = (clientX: number) => {
      const time = snapTime(axis.secondsAt(clientX), pointsExcluding(new Set()), axis.radius(), { min: 0, max: useTimelineStore.getState().timeline.durationSeconds });
      useTimelineStore.getState().setPlayheadSeconds(time);
    };
    set(event.clientX);
    followPointer((move) => set(move.clientX), () => undefined);
  };

  const onClipDown = (event: ReactPointerEvent<HTMLDivElement>, clipId: string) => {
    const store = useTimelineStore.getState();
    const pressed = findTimelineClip(store.timeline, clipId);
    if (event.button !== 0 || !pressed || pressed.track.locked) return;
    event.stopPropagation();
    const { clip } = pressed;
    const modifier = event.ctrlKey || event.metaKey || event.shiftKey;
    const inMultiple = store.selectedClipIds.length > 1 && store.selectedClipIds.includes(clip.id);
    if (modifier) store.toggleClipSelection(clip.id);
    else if (!inMultiple) store.selectClip(clip.id);
    clearOtherSelections();
    if (modifier) return;
    const element = event.currentTarget;
    const startX = event.clientX;
    const startY = event.clientY;
    const grab = axis.secondsAt(event.clientX) - clip.startSeconds;
    const moving = useTimelineStore.getState().selectedClipIds;
    const several = moving.length > 1;
    const excluded = new Set(several ? moving : [clip.id]);
    let snapshot: Timeline | null = null;
    let ghost: HTMLElement | null = null;
    let newTrack = false;
    followPointer(
      (move) => {
        if (snapshot === null) {
          if (Math.hypot(move.clientX - startX, move.clientY - startY) < MOVE_THRESHOLD_PX) return;
          snapshot = useTimelineStore.getState().captureHistorySnapshot();
          ghost = makeGhost(element);
          ghosts.current.add(ghost);
          setDraggingId(clip.id);
        }
        if (ghost) ghost.style.transform = `translate(${move.clientX - startX}px, ${move.clientY - startY}px)`;
        const area = tracksRef.current?.parentElement;
        if (area) {
          const box = area.getBoundingClientRect();
          area.scrollTop += autoscrollStep(move.clientY, box.top, box.bottom);
        }
        const state = useTimelineStore.getState();
        const current = findTimelineClip(state.timeline, clip.id);
        if (!current) return;
        const proposed = snapClipStart(axis.secondsAt(move.clientX) - grab, current.clip.durationSeconds, pointsExcluding(excluded), axis.radius());
        if (several) {
          const delta = proposed - current.clip.startSeconds;
          if (delta !== 0) state.moveClips(moving, delta, { recordHistory: false });
          return;
        }
        const row = axis.rowAt(move.clientY);
        newTrack = asksForNewTrack(state.timeline, clip.id, row);
        setNewTrackRow(newTrack ? (row < 0 || (current.clip.kind !== "audio") ? "top" : "bottom") : null);
        const target = targetTrackId(state.timeline, current.clip, current.track.id, row, newTrack);
        const place = placeSingleClip(state.timeline, clip.id, target, current.track.id, secondsToFrames(proposed, fps), useSettingsStore.getState().mainTrackMagnet);
        if (place) state.moveClip(clip.id, place.trackId, framesToSeconds(place.frame, fps), { recordHistory: false });
      },
      () => {
        if (ghost) {
          ghost.remove();
          ghosts.current.delete(ghost);
        }
        setDraggingId(null);
        setNewTrackRow(null);
        const state = useTimelineStore.getState();
        if (snapshot === null) {
          if (inMultiple) state.selectClip(clip.id);
          return;
        }
        if (several) state.settleClips(moving, { recordHistory: false });
        else {
          if (newTrack) state.moveClipToNewTrack(clip.id, { recordHistory: false });
          state.settleClip(clip.id, { recordHistory: false });
        }
        state.commitHistorySnapshot(snapshot);
      },
    );
  };

  const onTrimDown = (event: ReactPointerEvent<HTMLDivElement>, clipId: string, edge: "start" | "end") => {
    const state = useTimelineStore.getState();
    const pressed = findTimelineClip(state.timeline, clipId);
    if (event.button !== 0 || !pressed || pressed.track.locked) return;
    event.stopPropagation();
    const { clip, track } = pressed;
    state.selectClip(clip.id);
    clearOtherSelections();
    const index = state.timeline.tracks.findIndex((candidate) => candidate.id === track.id);
    const ripple = index === mainTrackIndex(state.timeline, useSettingsStore.getState().mainTrackMagnet);
    const trim = trimStartOf(clip, track, ripple, fps);
    const snapshot = state.captureHistorySnapshot();
    const startX = event.clientX;
    const excluded = new Set([clip.id]);
    followPointer(
      (move) => {
        const pointer = secondsToFrames(snapTime(axis.secondsAt(move.clientX), pointsExcluding(excluded), axis.radius(), OPEN), fps);
        const delta = Math.round((move.clientX - startX) / Math.max(0.001, axis.pixelsPerFrame()));
        const patch = edge === "start" ? trimClipStart(trim, pointer, delta) : trimClipEnd(trim, pointer);
        useTimelineStore.getState().updateClip(clip.id, patch, { recordHistory: false });
      },
      () => useTimelineStore.getState().commitHistorySnapshot(snapshot),
    );
  };

  const onVolumeDown = (event: ReactPointerEvent<HTMLDivElement>, clipId: string) => {
    const found = findTimelineClip(useTimelineStore.getState().timeline, clipId);
    if (event.button !== 0 || !found || found.track.locked) return;
    const { clip } = found;
    event.stopPropagation();
    const area = event.currentTarget;
    const snapshot = useTimelineStore.getState().captureHistorySnapshot();
    const set = (clientY: number) => {
      const box = area.getBoundingClientRect();
      useTimelineStore.getState().updateClip(clip.id, { volume: volumeAtHeight(clientY - box.top, box.height) }, { recordHistory: false });
    };
    set(event.clientY);
    followPointer((move) => set(move.clientY), () => useTimelineStore.getState().commitHistorySnapshot(snapshot));
  };

  const onLaneDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const modifier = event.ctrlKey || event.metaKey || event.shiftKey;
    const before = useTimelineStore.getState().selectedClipIds;
    if (!modifier) useTimelineStore.getState().selectClip(null);
    const origin = { x: event.clientX, y: event.clientY };
    const host = tracksRef.current;
    followPointer(
      (move) => {
        if (!isMarqueeDrag(move.clientX - origin.x, move.clientY - origin.y) || !host) return;
        const box = host.getBoundingClientRect();
        setMarquee({
          left: Math.min(origin.x, move.clientX) - box.left,
          top: Math.min(origin.y, move.clientY) - box.top,
          width: Math.abs(move.clientX - origin.x),
          height: Math.abs(move.clientY - origin.y),
        });
      },
      (up) => {
        setMarquee(null);
        if (!host || !isMarqueeDrag(up.clientX - origin.x, up.clientY - origin.y)) return;
        const left = Math.min(origin.x, up.clientX);
        const right = Math.max(origin.x, up.clientX);
        const top = Math.min(origin.y, up.clientY);
        const bottom = Math.max(origin.y, up.clientY);
        const hit = [...host.querySelectorAll<HTMLElement>(".timeline-track:not(.locked) .timeline-clip")]
          .filter((element) => {
            const box = element.getBoundingClientRect();
            return box.left < right && box.right > left && box.top < bottom && box.bottom > top;
          })
          .map((element) => element.dataset.clipId ?? "");
        useTimelineStore.getState().selectClips(modifier ? [...before, ...hit] : hit);
        if (hit.length > 0) clearOtherSelections();
      },
    );
  };

  const onTrackDrop = (event: DragEvent<HTMLDivElement>, trackId: string) => {
    const payload = readTimelineDragPayload(event.dataTransfer);
    const files = payload === null ? trackMediaFiles(event.dataTransfer) : [];
    if (payload === null && files.length === 0) return;
    event.preventDefault();
    const time = snapDropTime(axis.secondsAt(event.clientX));
    void (payload !== null ? dropPayloadOnTrack(payload, trackId, time) : dropFilesOnTrack(files, trackId, time, snapDropTime));
  };

  const onDirectorDragOver = (event: DragEvent<HTMLDivElement>) => {
    if (directorClipFromTemplate(readGraphDragPayload(event.dataTransfer), 0, t) === null) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = timelineDropEffect(event.dataTransfer);
  };

  const onDirectorDrop = (event: DragEvent<HTMLDivElement>) => {
    const shot = directorClipFromTemplate(readGraphDragPayload(event.dataTransfer), snapDropTime(axis.secondsAt(event.clientX)), t);
    if (shot === null) return;
    event.preventDefault();
    useTimelineStore.getState().addDirectorClip(shot);
  };

  const onMenu = (event: React.MouseEvent, clipId: string) => {
    event.preventDefault();
    const state = useTimelineStore.getState();
    if (!state.selectedClipIds.includes(clipId)) state.selectClip(clipId);
    setMenu({ clipId, x: event.clientX, y: event.clientY });
  };

  // Clips and tracks get handlers that never change, calling this render's.
  const latest = useLatest({ onClipDown, onTrimDown, onVolumeDown, onMenu, onTrackDrop });
  const clipHandlers = useMemo<ClipHandlers>(
    () => ({
      onBodyDown: (event, clipId) => latest.current.onClipDown(event, clipId),
      onTrimDown: (event, clipId, edge) => latest.current.onTrimDown(event, clipId, edge),
      onVolumeDown: (event, clipId) => latest.current.onVolumeDown(event, clipId),
      onMenu: (event, clipId) => latest.current.onMenu(event, clipId),
    }),
    [latest],
  );
  const trackDrop = useMemo(() => (event: DragEvent<HTMLDivElement>, trackId: string) => latest.current.onTrackDrop(event, trackId), [latest]);

  const group = groupActionFor(selectedIds);
  const thumb = panThumb(view);
  const playheadLeft = framePercent(secondsToFrames(timeline.playheadSeconds, fps), total);
  const steps = rulerSteps(total, fps, width, view.zoom);
  const ticks = rulerTicks(frameAtOffset(0, width, view, total), frameAtOffset(width, width, view, total), steps, fps);
  const empty = timeline.directorClips.length === 0 && timeline.tracks.every((track) => track.clips.length === 0);
  const content = { width: `${view.zoom * 100}%`, transform: `translateX(${view.panX}px)` };

  return (
    <div className="timeline-body">
      <div className="timeline-toolbar">
        <button type="button" className="timeline-tool" onClick={splitAtPlayhead}>
          {t("timeline.actions.splitAtPlayhead")}
        </button>
        <button
          type="button"
          className="timeline-tool"
          disabled={group === null}
          title={group === "ungroup" ? "Ctrl+Shift+G" : "Ctrl+G"}
          onClick={() => runGroupAction(group ?? "group")}
        >
          {t(group === "ungroup" ? "timeline.actions.ungroup" : "timeline.actions.group")}
        </button>
        <button
          type="button"
          className="timeline-tool"
          aria-pressed={magnet}
          title={t("timeline.actions.mainTrackMagnetHint")}
          onClick={() => {
            const next = !useSettingsStore.getState().mainTrackMagnet;
            useSettingsStore.getState().setAppearanceToggle("mainTrackMagnet", next);
            if (next) useTimelineStore.getState().settleTimeline();
          }}
        >
          {t("timeline.actions.mainTrackMagnet")}
        </button>
        <div className="timeline-zoom">
          <button type="button" className="timeline-tool" aria-label={t("timeline.actions.zoomOut")} disabled={view.zoom <= 1} onClick={() => zoomButton(ZOOM_OUT_STEP)}>
            −
          </button>
          <span className="timeline-zoom-value" title={t("timeline.actions.zoom")}>
            {zoomPercent(view.zoom)}
          </span>
          <button type="button" className="timeline-tool" aria-label={t("timeline.actions.zoomIn")} disabled={view.zoom >= maximum} onClick={() => zoomButton(ZOOM_IN_STEP)}>
            +
          </button>
        </div>
      </div>
      <div className="timeline-rows">
        <div className="timeline-heads">
          <div className="timeline-ruler-head" />
          <DirectorLane.Head lanes={lanes} onChange={setLanes} />
          {timeline.tracks.map((track) => (
            <TrackHead key={track.id} track={track} />
          ))}
        </div>
        <div className="timeline-grid" ref={grid}>
          <div className="timeline-content" style={content}>
            <div className="timeline-ruler" onPointerDown={onRulerDown}>
              {ticks.map((tick) => (
                <span
                  key={tick.frame}
                  className={tick.major ? "ruler-tick major" : "ruler-tick"}
                  style={{ left: `${framePercent(tick.frame, total)}%` }}
                >
                  {tick.label}
                </span>
              ))}
            </div>
            <DirectorLane
              total={total}
              fps={fps}
              onDragOver={onDirectorDragOver}
              onDrop={onDirectorDrop}
              axis={axis}
              pointsExcluding={pointsExcluding}
            />
            <div className="timeline-tracks" ref={tracksRef} onPointerDown={onLaneDown}>
              {newTrackRow === "top" ? <div className="timeline-new-track top">{t("timeline.track.newTrack")}</div> : null}
              {timeline.tracks.map((track) => (
                <TrackLane
                  key={track.id}
                  track={track}
                  total={total}
                  fps={fps}
                  selected={selected}
                  draggingId={draggingId}
                  media={media}
                  handlers={clipHandlers}
                  onDragOver={onTrackDragOver}
                  onDrop={trackDrop}
                />
              ))}
              {newTrackRow === "bottom" ? <div className="timeline-new-track bottom">{t("timeline.track.newTrack")}</div> : null}
              {marquee ? <div className="timeline-marquee" style={{ left: marquee.left, top: marquee.top, width: marquee.width, height: marquee.height }} /> : null}
              {empty ? <p className="timeline-empty-hint">{t("timeline.emptyHint")}</p> : null}
            </div>
            <div className="timeline-playhead" style={{ left: `${playheadLeft}%` }} onPointerDown={onRulerDown} />
          </div>
        </div>
      </div>
      {view.zoom > 1 ? (
        <PanBar view={view} width={width} thumbWidth={thumb.widthPercent} thumbLeft={thumb.left} onView={setView} />
      ) : null}
      {copying > 0 ? (
        <div className="timeline-copy-overlay" role="status">
          <span>{t("taskStatus.remote.mediaPreparing")}</span>
          <span>{t("projects.states.copyingFiles", { count: copying })}</span>
        </div>
      ) : null}
      {menu ? <TimelineClipMenu place={menu} onClose={() => setMenu(null)} /> : null}
    </div>
  );
}

function TrackHead({ track }: { track: TimelineTrack }) {
  const { t } = useSettingsTranslation();
  const update = useTimelineStore((state) => state.updateTrack);
  const audio = track.kind === "audio";
  const off = audio ? track.muted === true : track.hidden === true;
  const toggleKey = audio ? (off ? "timeline.track.unmute" : "timeline.track.mute") : off ? "timeline.track.show" : "timeline.track.hide";
  const toggleLabel = t(toggleKey, { track: track.id });
  const lockLabel = t(track.locked ? "timeline.track.unlock" : "timeline.track.lock", { track: track.id });
  const ToggleIcon = audio ? (off ? VolumeX : Volume2) : off ? EyeOff : Eye;
  return (
    <div className="timeline-track-head" style={{ height: TRACK_HEIGHT }}>
      <span className="track-id" title={track.name}>
        {track.id}
      </span>
      <button
        type="button"
        className="track-switch"
        aria-pressed={track.locked === true}
        aria-label={lockLabel}
        title={lockLabel}
        onClick={() => update(track.id, { locked: !track.locked })}
      >
        {track.locked ? <Lock size={12} aria-hidden="true" /> : <LockOpen size={12} aria-hidden="true" />}
      </button>
      <button
        type="button"
        className="track-switch"
        aria-pressed={off}
        aria-label={toggleLabel}
        title={toggleLabel}
        onClick={() => update(track.id, audio ? { muted: !off } : { hidden: !off })}
      >
        <ToggleIcon size={12} aria-hidden="true" />
      </button>
    </div>
  );
}

function PanBar({ view, width, thumbWidth, thumbLeft, onView }: { view: TimelineView; width: number; thumbWidth: number; thumbLeft: number; onView(view: TimelineView): void }) {
  const onDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const onThumb = (event.target as HTMLElement).classList.contains("timeline-pan-thumb");
    const start = onThumb ? view : centreViewAt(view, event.clientX - box.left, width);
    if (!onThumb) onView(start);
    const startX = event.clientX;
    followPointer((move) => onView(dragPanThumb(start, move.clientX - startX, width)), () => undefined);
  };
  return (
    <div className="timeline-pan-bar" onPointerDown={onDown}>
      <div className="timeline-pan-thumb" style={{ width: `${thumbWidth}%`, left: thumbLeft }} />
    </div>
  );
}

