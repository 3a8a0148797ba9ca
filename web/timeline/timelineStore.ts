// The timeline of the active workflow, its clip selection and its undo
// history. The workflow controller loads a workflow's timeline here when its
// tab becomes active and reads it back when the workflow is collected or
// saved; the editor and the export dialog change it only through these
// actions. Every action is a pure function of the model; one that changes
// nothing leaves the same state object, so nothing re-renders. Each group of
// actions is a slice of its own (storeSlices/); the store puts them together.

import { create } from "zustand";

import { loadStoredTimeline } from "./model";
import { clipGroupsSlice } from "./storeSlices/clipGroups";
import { clipsSlice } from "./storeSlices/clips";
import { directorsSlice } from "./storeSlices/directors";
import { historySlice } from "./storeSlices/history";
import { playheadSlice } from "./storeSlices/playhead";
import { selectionSlice } from "./storeSlices/selection";
import type { TimelineStore } from "./storeSlices/state";
import { tracksSlice } from "./storeSlices/tracks";

export { HISTORY_LIMIT } from "./storeSlices/history";
export type { HistoryOptions, NewClip, NewDirectorClip, TimelineState, TimelineStore } from "./storeSlices/state";

export const useTimelineStore = create<TimelineStore>()((...store) => ({
  timeline: loadStoredTimeline(undefined),
  selectedClipId: null,
  selectedClipIds: [],
  undoStack: [],
  redoStack: [],
  ...clipsSlice(...store),
  ...clipGroupsSlice(...store),
  ...directorsSlice(...store),
  ...tracksSlice(...store),
  ...playheadSlice(...store),
  ...selectionSlice(...store),
  ...historySlice(...store),
}));
