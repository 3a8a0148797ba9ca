import { describe, expect, it } from "vitest";

import type { ProjectTreeNode } from "../../bridge";
import type { TreeRow } from "./projectTree";
import {
  NO_SELECTION,
  clickedSelection,
  menuSelection,
  movedSelection,
  pastedSelection,
  prunedSelection,
  type TreeSelection,
} from "./treeSelection";

const rows: TreeRow[] = ["a", "b", "c", "d", "e"].map((id) => ({ node: { id, name: id, kind: "image" }, depth: 0 }));
const selection = (selected: string[], activeId: string | null, anchorId: string | null): TreeSelection => ({
  selected: new Set(selected),
  activeId,
  anchorId,
});
const plain = (value: TreeSelection) => ({ ...value, selected: [...value.selected].sort() });

describe("a click on a row", () => {
  it.each<[string, TreeSelection, string, boolean, boolean, TreeSelection]>([
    ["selects only that row", selection(["a", "b"], "b", "a"), "d", false, false, selection(["d"], "d", "d")],
    ["with shift takes the range from the anchor, anchor kept", selection(["b"], "b", "b"), "d", true, false, selection(["b", "c", "d"], "d", "b")],
    ["with shift upwards takes the range the other way", selection(["d"], "d", "d"), "b", true, false, selection(["b", "c", "d"], "b", "d")],
    ["with shift and the command key adds the range", selection(["e"], "a", "a"), "b", true, true, selection(["a", "b", "e"], "b", "a")],
    ["with shift and no anchor selects only that row", selection([], null, null), "c", true, false, selection(["c"], "c", "c")],
    ["with shift and an anchor no longer shown selects only that row", selection(["x"], "x", "x"), "c", true, false, selection(["c"], "c", "c")],
    ["with the command key adds a row and anchors there", selection(["a"], "a", "a"), "c", false, true, selection(["a", "c"], "c", "c")],
    ["with the command key takes a selected row out", selection(["a", "c"], "c", "a"), "a", false, true, selection(["c"], "a", "a")],
  ])("%s", (_label, before, id, shift, toggle, after) => {
    expect(plain(clickedSelection(before, rows, id, shift, toggle))).toEqual(plain(after));
  });
});

describe("the selection after a command", () => {
  const folder = (id: string): ProjectTreeNode => ({ id, name: id, kind: "folder" });

  it("follows a rename into the new ids and leaves the rest", () => {
    const move = (id: string) => (id.startsWith("old") ? `new${id.slice(3)}` : id);
    expect(plain(movedSelection(selection(["old/a", "z"], "old/a", "old"), move))).toEqual(plain(selection(["new/a", "z"], "new/a", "new")));
    expect(movedSelection(NO_SELECTION, move)).toEqual(NO_SELECTION);
  });

  it("drops what a delete took, and keeps the rest", () => {
    const gone = (id: string) => id.startsWith("d");
    expect(plain(prunedSelection(selection(["d1", "k"], "d1", "k"), gone))).toEqual(plain(selection(["k"], null, "k")));
    expect(plain(prunedSelection(selection(["k"], "k", "d2"), gone))).toEqual(plain(selection(["k"], "k", null)));
  });

  it("selects the pasted copies, or the target alone when nothing came back", () => {
    const before = selection(["a"], "a", "b");
    expect(plain(pastedSelection(before, [folder("x"), folder("y")], "t"))).toEqual(plain(selection(["x", "y"], "x", "x")));
    expect(plain(pastedSelection(before, [], "t"))).toEqual(plain(selection(["t"], "a", "b")));
  });

  it("keeps a selection a right-click lands in, and clears it on the empty tree", () => {
    const before = selection(["a", "b"], "a", "a");
    expect(plain(menuSelection(before, "b"))).toEqual(plain(selection(["a", "b"], "b", "a")));
    expect(plain(menuSelection(before, "c"))).toEqual(plain(selection(["c"], "c", "c")));
    expect(menuSelection(before, null)).toEqual(NO_SELECTION);
  });
});
