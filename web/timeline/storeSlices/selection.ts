// Which clips are selected: a clip always with its group, never one that may
// not be selected.

import { selectableIds, widenToGroups, type Timeline } from "../model";
import type { SelectionActions, TimelineSlice } from "./state";

export const sameIds = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((id, index) => id === b[index]);

/** Selection of one clip or director clip with its group; none when it may not be selected. */
export function selectionOf(timeline: Timeline, clipIds: readonly string[]) {
  const selectable = selectableIds(timeline);
  const ids = widenToGroups(timeline, clipIds).filter((id) => selectable.has(id));
  return { selectedClipId: clipIds.filter((id) => selectable.has(id)).at(-1) ?? null, selectedClipIds: ids };
}

export const selectionSlice: TimelineSlice<SelectionActions> = (set, get) => ({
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
});
