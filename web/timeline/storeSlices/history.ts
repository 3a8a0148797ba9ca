// The undo history: its steps, travelling along them, a gesture committed as
// one step, and a timeline loaded or read back whole.

import { loadStoredTimeline, reconcileSelection, selectableIds, touchTimeline, type Timeline } from "../model";
import type { HistoryActions, TimelineSlice, TimelineState } from "./state";

export const HISTORY_LIMIT = 80;

const pushLimited = (stack: readonly Timeline[], entry: Timeline): Timeline[] => [...stack, entry].slice(-HISTORY_LIMIT);

/** Records `snapshot` as the state before a change that gives `timeline`: one undo step, and no redo any more. */
export function pushHistory(
  state: Pick<TimelineState, "undoStack">,
  snapshot: Timeline,
  timeline: Timeline,
): Pick<TimelineState, "timeline" | "undoStack" | "redoStack"> {
  return { timeline: touchTimeline(timeline), undoStack: pushLimited(state.undoStack, snapshot), redoStack: [] };
}

/** After undo or redo the selected clip stays only if it exists and may be selected. */
function reconcileAfterHistory(timeline: Timeline, state: TimelineState) {
  const selectable = selectableIds(timeline);
  const id = state.selectedClipId !== null && selectable.has(state.selectedClipId) ? state.selectedClipId : null;
  return reconcileSelection(timeline, { selectedClipId: id, selectedClipIds: state.selectedClipIds });
}

export const historySlice: TimelineSlice<HistoryActions> = (set, get) => {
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
};
