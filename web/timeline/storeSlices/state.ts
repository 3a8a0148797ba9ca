// The timeline store's state and its actions, grouped by the slice that makes
// each group, and how a slice is made.

import type { StateCreator } from "zustand";

import type { ClipSource, DirectorClip, DirectorClipSource, Timeline, TimelineClip, TimelineClipAsset, TimelineTrack } from "../model";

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

export interface ClipActions {
  /** Answers the new clip's id, null when the track does not exist. */
  addClip(clip: NewClip, options?: HistoryOptions): string | null;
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
  updateClip(clipId: string, patch: Partial<TimelineClip>, options?: HistoryOptions): void;
}

export interface ClipGroupActions {
  groupClips(clipIds: readonly string[], options?: HistoryOptions): void;
  ungroupClips(clipIds: readonly string[], options?: HistoryOptions): void;
}

export interface DirectorActions {
  addDirectorClip(director: NewDirectorClip, options?: HistoryOptions): string;
  updateDirectorClip(id: string, patch: Partial<DirectorClip>, options?: HistoryOptions): void;
  updateDirectorSource(directorId: string, sourceId: string, patch: Partial<DirectorClipSource>, options?: HistoryOptions): void;
}

export interface TrackActions {
  updateTrack(trackId: string, patch: Partial<Omit<TimelineTrack, "id" | "clips">>, options?: HistoryOptions): void;
  setFormat(format: { aspectRatio?: string; resolution?: string }, options?: HistoryOptions): void;
}

export interface PlayheadActions {
  /** Moves the playhead; never an undo step, and not a change of `updatedAt`. */
  setPlayheadSeconds(seconds: number): void;
}

export interface SelectionActions {
  /** Selects a clip with its group; null clears the clip selection. */
  selectClip(clipId: string | null): void;
  selectClips(clipIds: readonly string[]): void;
  toggleClipSelection(clipId: string): void;
}

export interface HistoryActions {
  undo(): void;
  redo(): void;
  /** The timeline as it is now, to be committed as one undo step after a gesture. */
  captureHistorySnapshot(): Timeline;
  commitHistorySnapshot(snapshot: Timeline): void;
  exportTimeline(): Timeline;
  /** Replaces everything (a new default timeline for nothing) and empties the history and selection. */
  loadTimeline(timeline?: unknown): void;
}

export interface TimelineStore
  extends TimelineState,
    ClipActions,
    ClipGroupActions,
    DirectorActions,
    TrackActions,
    PlayheadActions,
    SelectionActions,
    HistoryActions {}

/** Makes one group of the store's actions over the whole store. */
export type TimelineSlice<Actions> = StateCreator<TimelineStore, [], [], Actions>;
