// The timeline of the active workflow, its clip selection and its undo
// history. The workflow controller loads a workflow's timeline here when its
// tab becomes active and reads it back when the workflow is collected or
// saved; the editor and the export dialog change it only through these
// actions. Every action is a pure function of the model; one that changes
// nothing leaves the same state object, so nothing re-renders.

import { create } from "zustand";

import { useSettingsStore } from "../shell";
import {
  clipDurationFrames,
  findDirectorClip,
  findTimelineClip,
  framesToSeconds,
  loadStoredTimeline,
  mergeClipPatch,
  moveClipToNewTrack,
  moveClips,
  newTimelineId,
  normalizeClip,
  normalizeDirectorClip,
  normalizeFps,
  normalizeTimeline,
  packMainTrack,
  reconcileSelection,
  renumberTracks,
  secondsToFrames,
  selectableIds,
  settleClip,
  shortestClipFrames,
  SHORTEST_CLIP_SECONDS,
  splitClips,
  touchTimeline,
  widenToGroups,
  type ClipSource,
  type DirectorClip,
  type DirectorClipSource,
  type Timeline,
  type TimelineClip,
  type TimelineClipAsset,
  type Placed,
  type TimelineTrack,
} from "./model";

export const HISTORY_LIMIT = 80;

export interface HistoryOptions {
  /** False applies the change without touching the undo and redo stacks. */
  recordHistory?: boolean;
}

export interface NewClip {
  asset?: TimelineClipAsset;
  durationSeconds: number;
  kind: TimelineClip["kind"];
  name: string;
  source?: ClipSource;
  startSeconds: number;
  trackId: string;
}

export type NewDirectorClip = Omit<DirectorClip, "id" | "sources" | "name"> &
  Partial<Pick<DirectorClip, "id" | "sources" | "name">>;

export interface TimelineState {
  timeline: Timeline;
  selectedClipId: string | null;
  selectedClipIds: string[];
  undoStack: Timeline[];
  redoStack: Timeline[];
}

export interface TimelineStore extends TimelineState {
  /** Answers the new clip's id, null when the track does not exist. */
  addClip(clip: NewClip, options?: HistoryOptions): string | null;
  addDirectorClip(director: NewDirectorClip, options?: HistoryOptions): string;
  moveClip(clipId: string, trackId: string, startSeconds: number, options?: HistoryOptions): void;
  moveClips(clipIds: readonly string[], deltaSeconds: number, options?: HistoryOptions): void;
  removeClip(clipId: string, options?: HistoryOptions): void;
  removeClips(clipIds: readonly string[], options?: HistoryOptions): void;
  moveClipToNewTrack(clipId: string, options?: HistoryOptions): void;
  settleClip(clipId: string, options?: HistoryOptions): void;
  settleClips(clipIds: readonly string[], options?: HistoryOptions): void;
  settleTimeline(options?: HistoryOptions): void;
  splitClip(clipId: string, seconds: number, options?: HistoryOptions): string | null;
  splitClips(clipIds: readonly string[], seconds: number, options?: HistoryOptions): string[];
  groupClips(clipIds: readonly string[], options?: HistoryOptions): void;
  ungroupClips(clipIds: readonly string[], options?: HistoryOptions): void;
  updateClip(clipId: string, patch: Partial<TimelineClip>, options?: HistoryOptions): void;
  updateDirectorClip(id: string, patch: Partial<DirectorClip>, options?: HistoryOptions): void;
  updateDirectorSource(directorId: string, sourceId: string, patch: Partial<DirectorClipSource>, options?: HistoryOptions): void;
  updateTrack(trackId: string, patch: Partial<Omit<TimelineTrack, "id" | "clips">>, options?: HistoryOptions): void;
  setFormat(format: { aspectRatio?: string; resolution?: string }, options?: HistoryOptions): void;
  /** Moves the playhead; never an undo step, and not a change of `updatedAt`. */
  setPlayheadSeconds(seconds: number): void;
  /** Selects a clip with its group; null clears the clip selection. */
  selectClip(clipId: string | null): void;
  selectClips(clipIds: readonly string[]): void;
  toggleClipSelection(clipId: string): void;
  undo(): void;
  redo(): void;
  /** The timeline as it is now, to be committed as one undo step after a gesture. */
  captureHistorySnapshot(): Timeline;
  commitHistorySnapshot(snapshot: Timeline): void;
  exportTimeline(): Timeline;
  /** Replaces everything (a new default timeline for nothing) and empties the history and selection. */
  loadTimeline(timeline?: unknown): void;
}

const magnet = (): boolean => useSettingsStore.getState().mainTrackMagnet;

const pushLimited = (stack: readonly Timeline[], entry: Timeline): Timeline[] => [...stack, entry].slice(-HISTORY_LIMIT);

/** Records `snapshot` as the state before a change that gives `timeline`: one undo step, and no redo any more. */
function pushHistory(
  state: Pick<TimelineState, "undoStack">,
  snapshot: Timeline,
  timeline: Timeline,
): Pick<TimelineState, "timeline" | "undoStack" | "redoStack"> {
  return { timeline: touchTimeline(timeline), undoStack: pushLimited(state.undoStack, snapshot), redoStack: [] };
}

const sameIds = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((id, index) => id === b[index]);

/** The state after a change of the timeline and maybe of the selection, or the same state when neither changed. */
function applied(
  state: TimelineStore,
  next: Timeline,
  options: HistoryOptions | undefined,
  selection?: { selectedClipId: string | null; selectedClipIds: string[] },
): Partial<TimelineState> | TimelineStore {
  const changed = next !== state.timeline;
  const wanted = selection ?? state;
  const kept = reconcileSelection(next, {
    selectedClipId: wanted.selectedClipId,
    selectedClipIds: sameIds(wanted.selectedClipIds, state.selectedClipIds) ? state.selectedClipIds : wanted.selectedClipIds,
  });
  const selectionChanged = kept.selectedClipId !== state.selectedClipId || kept.selectedClipIds !== state.selectedClipIds;
  if (!changed && !selectionChanged) return state;
  const result: Partial<TimelineState> = { selectedClipId: kept.selectedClipId, selectedClipIds: kept.selectedClipIds };
  if (!changed) return result;
  if (options?.recordHistory === false) return { ...result, timeline: next };
  return { ...result, ...pushHistory(state, state.timeline, next) };
}

/** Selection of one clip or director clip with its group; none when it may not be selected. */
function selectionOf(timeline: Timeline, clipIds: readonly string[]) {
  const selectable = selectableIds(timeline);
  const ids = widenToGroups(timeline, clipIds).filter((id) => selectable.has(id));
  return { selectedClipId: clipIds.filter((id) => selectable.has(id)).at(-1) ?? null, selectedClipIds: ids };
}

function replaceClip(timeline: Timeline, clipId: string, map: (clip: TimelineClip) => TimelineClip): Timeline {
  return normalizeTimeline({
    ...timeline,
    tracks: timeline.tracks.map((track) =>
      track.clips.some((clip) => clip.id === clipId)
        ? { ...track, clips: track.clips.map((clip) => (clip.id === clipId ? map(clip) : clip)) }
        : track,
    ),
  });
}

function replaceDirector(timeline: Timeline, id: string, map: (director: DirectorClip) => DirectorClip): Timeline {
  return normalizeTimeline({
    ...timeline,
    directorClips: timeline.directorClips.map((director) => (director.id === id ? map(director) : director)),
  });
}

/** At least the shortest clip; the start is kept at frame 0 or later by normalisation. */
function withinLimits<T extends Placed>(item: T, fps: number): T {
  const shortest = shortestClipFrames(fps);
  if (clipDurationFrames(item, fps) >= shortest) return item;
  return { ...item, durationFrames: shortest, durationSeconds: framesToSeconds(shortest, fps) };
}

function clipWithinLimits(clip: TimelineClip, fps: number): TimelineClip {
  return withinLimits(normalizeClip(clip, fps), fps);
}

/** Structural changes end with the track rules and the magnet. */
function settledAndPacked(timeline: Timeline, movedClipId?: string): Timeline {
  return packMainTrack(renumberTracks(normalizeTimeline(timeline)), movedClipId, magnet());
}

/** Plain data equal member by member, whatever the order of the members. */
function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left).filter((key) => left[key] !== undefined);
  if (keys.length !== Object.keys(right).filter((key) => right[key] !== undefined).length) return false;
  return keys.every((key) => sameData(left[key], right[key]));
}

/** Whether a merge left the timeline as it was (`updatedAt` does not count). */
function sameContent(a: Timeline, b: Timeline): boolean {
  return sameData({ ...a, updatedAt: undefined }, { ...b, updatedAt: undefined });
}

export const useTimelineStore = create<TimelineStore>()((set, get) => {
  /** Runs one change against the current state; answers what the change answered. */
  function change<T>(
    options: HistoryOptions | undefined,
    edit: (timeline: Timeline, state: TimelineStore) => { timeline: Timeline; selection?: string[]; result: T },
  ): T {
    const state = get();
    const { timeline, selection, result } = edit(state.timeline, state);
    const next = applied(state, timeline, options, selection === undefined ? undefined : selectionOf(timeline, selection));
    if (next !== state) set(next);
    return result;
  }

  /** Restores the last entry of one stack and keeps the current timeline on the other. */
  function travel(from: "undoStack" | "redoStack", to: "undoStack" | "redoStack") {
    const state = get();
    const entry = state[from].at(-1);
    if (entry === undefined) return;
    const timeline = touchTimeline(entry);
    set({
      timeline,
      [from]: state[from].slice(0, -1),
      [to]: pushLimited(state[to], state.timeline),
      ...reconcileAfterHistory(timeline, state),
    });
  }

  return {
    timeline: loadStoredTimeline(undefined),
    selectedClipId: null,
    selectedClipIds: [],
    undoStack: [],
    redoStack: [],

    addClip: (input, options) =>
      change(options, (timeline) => {
        const fps = normalizeFps(timeline.fps);
        if (!timeline.tracks.some((track) => track.id === input.trackId)) return { timeline, result: null };
        const { trackId, ...members } = input;
        const clip = clipWithinLimits(
          {
            id: newTimelineId("clip"),
            kind: members.kind,
            name: members.name,
            ...(members.asset === undefined ? {} : { asset: members.asset }),
            ...(members.source === undefined ? {} : { source: members.source }),
            startSeconds: Math.max(0, Number.isFinite(members.startSeconds) ? members.startSeconds : 0),
            durationSeconds: Math.max(SHORTEST_CLIP_SECONDS, Number.isFinite(members.durationSeconds) ? members.durationSeconds : 0),
          },
          fps,
        );
        const added = normalizeTimeline({
          ...timeline,
          tracks: timeline.tracks.map((track) => (track.id === trackId ? { ...track, clips: [...track.clips, clip] } : track)),
        });
        const settled = packMainTrack(settleClip(added, clip.id, magnet()), clip.id, magnet());
        return { timeline: settled, selection: [clip.id], result: clip.id };
      }),

    addDirectorClip: (input, options) =>
      change(options, (timeline) => {
        const fps = normalizeFps(timeline.fps);
        const id = input.id ?? newTimelineId("generator");
        const director = withinLimits(
          normalizeDirectorClip(
            {
              ...input,
              id,
              name: input.name ?? "Shot",
              status: input.status ?? "draft",
              sources: input.sources ?? [],
              startFrame: undefined,
              durationFrames: undefined,
              startSeconds: Math.max(0, Number.isFinite(input.startSeconds) ? input.startSeconds : 0),
              durationSeconds: Math.max(SHORTEST_CLIP_SECONDS, Number.isFinite(input.durationSeconds) ? input.durationSeconds : 0),
            },
            fps,
          ),
          fps,
        );
        const rest = timeline.directorClips.filter((other) => other.id !== id);
        return { timeline: normalizeTimeline({ ...timeline, directorClips: [...rest, director] }), selection: [id], result: id };
      }),

    moveClip: (clipId, trackId, startSeconds, options) =>
      change(options, (timeline) => {
        const found = findTimelineClip(timeline, clipId);
        const target = timeline.tracks.find((track) => track.id === trackId);
        if (found === undefined || target === undefined || found.track.locked || target.locked) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const startFrame = secondsToFrames(startSeconds, fps);
        const moved = { ...found.clip, startFrame };
        const tracks = timeline.tracks.map((track) => {
          if (track === target) return { ...track, clips: [...track.clips.filter((clip) => clip.id !== clipId), moved] };
          return track === found.track ? { ...track, clips: track.clips.filter((clip) => clip.id !== clipId) } : track;
        });
        const unmoved = target === found.track && startFrame === (found.clip.startFrame ?? -1);
        return { timeline: unmoved ? timeline : normalizeTimeline({ ...timeline, tracks }), selection: [clipId], result: undefined };
      }),

    moveClips: (clipIds, deltaSeconds, options) =>
      change(options, (timeline) => ({ timeline: moveClips(timeline, clipIds, deltaSeconds, magnet()), result: undefined })),

    removeClip: (clipId, options) => get().removeClips([clipId], options),

    removeClips: (clipIds, options) =>
      change(options, (timeline) => {
        const ids = new Set(clipIds);
        const hit = timeline.tracks.some((track) => !track.locked && track.clips.some((clip) => ids.has(clip.id)));
        if (!hit) return { timeline, result: undefined };
        const tracks = timeline.tracks.map((track) =>
          track.locked ? track : { ...track, clips: track.clips.filter((clip) => !ids.has(clip.id)) },
        );
        return { timeline: settledAndPacked({ ...timeline, tracks }), result: undefined };
      }),

    moveClipToNewTrack: (clipId, options) =>
      change(options, (timeline) => {
        const moved = moveClipToNewTrack(timeline, clipId);
        return { timeline: moved === timeline ? timeline : packMainTrack(moved, undefined, magnet()), result: undefined };
      }),

    settleClip: (clipId, options) => get().settleClips([clipId], options),

    settleClips: (clipIds, options) =>
      change(options, (timeline) => {
        let next = timeline;
        for (const id of clipIds) {
          if (findTimelineClip(next, id) === undefined) continue;
          next = packMainTrack(settleClip(next, id, magnet()), id, magnet());
        }
        return { timeline: next, result: undefined };
      }),

    settleTimeline: (options) => change(options, (timeline) => ({ timeline: settledAndPacked(timeline), result: undefined })),

    splitClip: (clipId, seconds, options) => get().splitClips([clipId], seconds, options)[0] ?? null,

    splitClips: (clipIds, seconds, options) =>
      change(options, (timeline) => {
        const { timeline: split, rightIds } = splitClips(timeline, clipIds, seconds);
        if (rightIds.length === 0) return { timeline, result: [] };
        return { timeline: packMainTrack(split, undefined, magnet()), selection: rightIds, result: rightIds };
      }),

    groupClips: (clipIds, options) =>
      change(options, (timeline) => {
        const ids = new Set(clipIds);
        const members = timeline.tracks.flatMap((track) => track.clips.filter((clip) => ids.has(clip.id)));
        if (members.length < 2) return { timeline, result: undefined };
        const groupId = newTimelineId("group");
        const tracks = timeline.tracks.map((track) =>
          track.clips.some((clip) => ids.has(clip.id))
            ? { ...track, clips: track.clips.map((clip) => (ids.has(clip.id) ? { ...clip, groupId } : clip)) }
            : track,
        );
        return { timeline: { ...timeline, tracks }, result: undefined };
      }),

    ungroupClips: (clipIds, options) =>
      change(options, (timeline) => {
        const ids = new Set(widenToGroups(timeline, clipIds));
        const grouped = (clip: TimelineClip) => ids.has(clip.id) && clip.groupId !== undefined;
        if (!timeline.tracks.some((track) => track.clips.some(grouped))) return { timeline, result: undefined };
        const tracks = timeline.tracks.map((track) =>
          track.clips.some(grouped)
            ? {
                ...track,
                clips: track.clips.map((clip) => {
                  if (!grouped(clip)) return clip;
                  const { groupId: _dropped, ...rest } = clip;
                  return rest;
                }),
              }
            : track,
        );
        return { timeline: { ...timeline, tracks }, result: undefined };
      }),

    updateClip: (clipId, patch, options) =>
      change(options, (timeline) => {
        if (findTimelineClip(timeline, clipId) === undefined) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const next = replaceClip(timeline, clipId, (clip) => clipWithinLimits({ ...mergeClipPatch(clip, patch), id: clip.id }, fps));
        return { timeline: sameContent(next, timeline) ? timeline : packMainTrack(next, undefined, magnet()), result: undefined };
      }),

    updateDirectorClip: (id, patch, options) =>
      change(options, (timeline) => {
        if (findDirectorClip(timeline, id) === undefined) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const next = replaceDirector(timeline, id, (director) =>
          withinLimits({ ...mergeClipPatch(director, patch), id, sources: patch.sources ?? director.sources }, fps),
        );
        return { timeline: sameContent(next, timeline) ? timeline : next, selection: [id], result: undefined };
      }),

    updateDirectorSource: (directorId, sourceId, patch, options) =>
      change(options, (timeline) => {
        const director = findDirectorClip(timeline, directorId);
        if (director === undefined || !director.sources.some((source) => source.id === sourceId)) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const next = replaceDirector(timeline, directorId, (current) => {
          const sources = current.sources.map((source) =>
            source.id === sourceId ? withinLimits({ ...mergeClipPatch(source, patch), id: sourceId }, fps) : source,
          );
          const normalized = normalizeDirectorClip({ ...current, sources }, fps);
          return { ...normalized, sources: [...normalized.sources].sort((a, b) => (a.startFrame ?? 0) - (b.startFrame ?? 0)) };
        });
        return { timeline: sameContent(next, timeline) ? timeline : next, selection: [directorId], result: undefined };
      }),

    updateTrack: (trackId, patch, options) =>
      change(options, (timeline) => {
        const track = timeline.tracks.find((candidate) => candidate.id === trackId);
        const { id: _id, clips: _clips, ...members } = patch as Partial<TimelineTrack>;
        const record = track as Record<string, unknown> | undefined;
        if (track === undefined || Object.entries(members).every(([key, value]) => record?.[key] === value)) {
          return { timeline, result: undefined };
        }
        const tracks = timeline.tracks.map((candidate) => (candidate === track ? { ...candidate, ...members } : candidate));
        return { timeline: { ...timeline, tracks }, result: undefined };
      }),

    setFormat: (format, options) =>
      change(options, (timeline) => {
        const aspectRatio = format.aspectRatio ?? timeline.aspectRatio;
        const resolution = format.resolution ?? timeline.resolution;
        if (aspectRatio === timeline.aspectRatio && resolution === timeline.resolution) return { timeline, result: undefined };
        return { timeline: { ...timeline, aspectRatio, resolution }, result: undefined };
      }),

    setPlayheadSeconds: (seconds) => {
      const { timeline } = get();
      const fps = normalizeFps(timeline.fps);
      const frame = Math.min(secondsToFrames(seconds, fps), timeline.durationFrames ?? Infinity);
      if (frame === timeline.playheadFrame) return;
      set({ timeline: { ...timeline, playheadFrame: frame, playheadSeconds: framesToSeconds(frame, fps) } });
    },

    selectClip: (clipId) => {
      const state = get();
      if (clipId === null) {
        if (state.selectedClipId !== null || state.selectedClipIds.length > 0) set({ selectedClipId: null, selectedClipIds: [] });
        return;
      }
      get().selectClips([clipId]);
    },

    selectClips: (clipIds) => {
      const state = get();
      const selection = selectionOf(state.timeline, clipIds);
      if (selection.selectedClipId === null) return;
      if (selection.selectedClipId === state.selectedClipId && sameIds(selection.selectedClipIds, state.selectedClipIds)) return;
      set(selection);
    },

    toggleClipSelection: (clipId) => {
      const state = get();
      const group = selectionOf(state.timeline, [clipId]).selectedClipIds;
      if (group.length === 0) return;
      const whole = group.every((id) => state.selectedClipIds.includes(id));
      if (whole) {
        const remaining = state.selectedClipIds.filter((id) => !group.includes(id));
        set({ selectedClipIds: remaining, selectedClipId: remaining.at(-1) ?? null });
        return;
      }
      set({ selectedClipIds: [...state.selectedClipIds.filter((id) => !group.includes(id)), ...group], selectedClipId: clipId });
    },

    undo: () => travel("undoStack", "redoStack"),

    redo: () => travel("redoStack", "undoStack"),

    captureHistorySnapshot: () => get().timeline,

    commitHistorySnapshot: (snapshot) => {
      const state = get();
      if (snapshot === state.timeline) return;
      set(pushHistory(state, snapshot, state.timeline));
    },

    exportTimeline: () => get().timeline,

    loadTimeline: (stored) =>
      set({
        timeline: loadStoredTimeline(stored),
        selectedClipId: null,
        selectedClipIds: [],
        undoStack: [],
        redoStack: [],
      }),
  };
});

/** After undo or redo the selected clip stays only if it exists and may be selected. */
function reconcileAfterHistory(timeline: Timeline, state: TimelineState) {
  const selectable = selectableIds(timeline);
  const id = state.selectedClipId !== null && selectable.has(state.selectedClipId) ? state.selectedClipId : null;
  return reconcileSelection(timeline, { selectedClipId: id, selectedClipIds: state.selectedClipIds });
}
