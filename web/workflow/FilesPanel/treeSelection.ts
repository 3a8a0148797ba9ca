// The panel's selection as one value: which rows are selected, which one the
// keys act on, and where a shift-click range starts. Every change is a pure
// function of the old value, so a click, a paste, a rename and a delete all
// land the same way.

import type { ProjectTreeNode } from "../../bridge";
import type { TreeRow } from "./projectTree";

export interface TreeSelection {
  selected: ReadonlySet<string>;
  activeId: string | null;
  anchorId: string | null;
}

export const NO_SELECTION: TreeSelection = { selected: new Set(), activeId: null, anchorId: null };

export const setWith = (set: ReadonlySet<string>, ...ids: string[]): Set<string> => new Set([...set, ...ids]);

export const toggled = (set: ReadonlySet<string>, id: string): Set<string> => {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
};

export const onlySelected = (id: string): TreeSelection => ({ selected: new Set([id]), activeId: id, anchorId: id });

/**
 * A click on a row: shift takes the range from the anchor (added to the
 * selection with the command key), the command key alone toggles one row,
 * and a plain click selects just that row.
 */
export function clickedSelection(
  before: TreeSelection,
  rows: readonly TreeRow[],
  id: string,
  shift: boolean,
  toggle: boolean,
): TreeSelection {
  if (shift && before.anchorId !== null) {
    const ids = rows.map((row) => row.node.id);
    const from = ids.indexOf(before.anchorId);
    const to = ids.indexOf(id);
    if (from >= 0 && to >= 0) {
      const range = ids.slice(Math.min(from, to), Math.max(from, to) + 1);
      return { selected: toggle ? setWith(before.selected, ...range) : new Set(range), activeId: id, anchorId: before.anchorId };
    }
  }
  if (toggle) return { selected: toggled(before.selected, id), activeId: id, anchorId: id };
  return onlySelected(id);
}

/** Every id moved by `move`, as after a rename of one of their ancestors. */
export function movedSelection(before: TreeSelection, move: (id: string) => string): TreeSelection {
  return {
    selected: new Set([...before.selected].map(move)),
    activeId: before.activeId === null ? null : move(before.activeId),
    anchorId: before.anchorId === null ? null : move(before.anchorId),
  };
}

/** The selection without the ids `gone` names, as after a delete. */
export function prunedSelection(before: TreeSelection, gone: (id: string) => boolean): TreeSelection {
  return {
    selected: new Set([...before.selected].filter((id) => !gone(id))),
    activeId: before.activeId !== null && gone(before.activeId) ? null : before.activeId,
    anchorId: before.anchorId !== null && gone(before.anchorId) ? null : before.anchorId,
  };
}

/** What a paste selects: the copies, or the target folder when nothing came back. */
export function pastedSelection(before: TreeSelection, copied: readonly ProjectTreeNode[], targetId: string): TreeSelection {
  const first = copied[0];
  if (first === undefined) return { ...before, selected: new Set([targetId]) };
  return { selected: new Set(copied.map((node) => node.id)), activeId: first.id, anchorId: first.id };
}

/** A right-click keeps a selection it lands in, else selects its row; on the empty tree it clears. */
export function menuSelection(before: TreeSelection, id: string | null): TreeSelection {
  if (id === null) return NO_SELECTION;
  return before.selected.has(id) ? { ...before, activeId: id } : onlySelected(id);
}
