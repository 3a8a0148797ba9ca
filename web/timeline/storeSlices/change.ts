// How every change of the timeline is taken: the change computed from the
// current state, the selection kept in step, one undo step unless the caller
// says otherwise, and the same state object when nothing changed, so that
// nothing re-renders.

import { reconcileSelection, type Timeline } from "../model";
import { pushHistory } from "./history";
import { sameIds, selectionOf } from "./selection";
import type { HistoryOptions, TimelineSlice, TimelineState, TimelineStore } from "./state";

/** One change: the timeline after it, the clips it selects (if it selects any) and what the action answers. */
export type TimelineEdit<T> = (timeline: Timeline, state: TimelineStore) => { timeline: Timeline; selection?: string[]; result: T };

/** Runs one change against the current state; answers what the change answered. */
export type ChangeRunner = <T>(options: HistoryOptions | undefined, edit: TimelineEdit<T>) => T;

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

export function changeRunner(...[set, get]: Parameters<TimelineSlice<unknown>>): ChangeRunner {
  return (options, edit) => {
    const state = get();
    const { timeline, selection, result } = edit(state.timeline, state);
    const next = applied(state, timeline, options, selection === undefined ? undefined : selectionOf(timeline, selection));
    if (next !== state) set(next);
    return result;
  };
}
