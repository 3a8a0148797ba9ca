import { describe, expect, it } from "vitest";

import type { ProjectTreeNode } from "../../bridge";
import { failureText, menuOffer, menuPosition, panelKeyCommand, type MenuEntryKey } from "./filesPanelModel";

const ROOT_ID = "project|/w/A|";
const node = (relative: string, kind: string): ProjectTreeNode => ({ id: `${ROOT_ID}${relative}`, name: relative, kind });
const root: ProjectTreeNode = { id: ROOT_ID, name: "A", kind: "folder" };
const shots = node("shots", "folder");
const inShots = node("shots/b.png", "image");
const other = node("c.png", "image");

describe("the context menu", () => {
  it("keeps a 188 × 260 menu 8 pixels inside the window", () => {
    expect(menuPosition(100, 100, 1000, 800)).toEqual({ x: 100, y: 100 });
    expect(menuPosition(990, 790, 1000, 800)).toEqual({ x: 804, y: 532 });
  });

  const selectedAll = [shots, inShots, other];
  it.each<[string, ProjectTreeNode | null, readonly ProjectTreeNode[], number, boolean, MenuEntryKey[], string[]]>([
    ["the empty tree before a listing", null, [], 0, false, [], []],
    ["the empty tree with copied items", null, [], 2, true, ["newFolder", "paste"], []],
    ["the root row", root, [root], 0, true, ["newFolder", "reveal"], []],
    ["an unselected file", other, [shots], 0, true, ["reveal", "copy", "rename", "delete"], [other.id]],
    ["a folder inside a selection of three, one nested", shots, selectedAll, 1, true, ["newFolder", "paste", "reveal", "copy", "delete"], [shots.id, other.id]],
    ["a file whose folder is selected with it", inShots, [shots, inShots], 0, true, ["reveal", "copy", "rename", "delete"], [shots.id]],
  ])("offers for %s", (_label, item, selectedItems, clipCount, treeLoaded, entries, items) => {
    const selected = new Set(selectedItems.map((candidate) => candidate.id));
    const offer = menuOffer(item, selected, selectedItems, clipCount, treeLoaded);
    expect(offer.entries).toEqual(entries);
    expect(offer.items.map((candidate) => candidate.id)).toEqual(items);
  });
});

describe("the panel's keys", () => {
  const press = (key: string, command = false, meta = false) => ({ key, ctrlKey: command, metaKey: meta });
  it.each([
    ["Ctrl+C with a selection", press("c", true), 1, 0, "copy"],
    ["Cmd+Shift+C (an upper-case key)", press("C", false, true), 1, 0, "copy"],
    ["Ctrl+C without a selection", press("c", true), 0, 3, null],
    ["Ctrl+V with copied items", press("v", true), 0, 2, "paste"],
    ["Ctrl+V with an empty clipboard", press("v", true), 4, 0, null],
    ["Delete with a selection", press("Delete"), 2, 0, "delete"],
    ["Backspace with a selection", press("Backspace"), 1, 0, "delete"],
    ["Delete without a selection", press("Delete"), 0, 1, null],
    ["a plain c", press("c"), 1, 1, null],
  ])("%s", (_label, event, selectedCount, clipCount, command) => {
    expect(panelKeyCommand(event, selectedCount, clipCount)).toBe(command);
  });
});

describe("failure texts", () => {
  it.each([
    ["an error's message", new Error("Disk full"), "Disk full"],
    ["a string thrown as is", "Name taken", "Name taken"],
    ["an error without a message", new Error("  "), "fallback"],
    ["something else", { code: 5 }, "fallback"],
  ])("show %s", (_label, error, text) => {
    expect(failureText(error, "fallback")).toBe(text);
  });
});
