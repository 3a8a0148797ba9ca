// The panel's decisions that need no React: where the context menu opens,
// which entries it offers, which command a key stands for, and which text a
// failure shows.

import type { ProjectTreeNode } from "../../bridge";
import { isRootId, topLevelSelection } from "./projectTree";

const MENU_WIDTH = 188;
const MENU_HEIGHT = 260;
const MENU_MARGIN = 8;

export function menuPosition(x: number, y: number, width: number, height: number): { x: number; y: number } {
  return { x: Math.min(x, width - MENU_WIDTH - MENU_MARGIN), y: Math.min(y, height - MENU_HEIGHT - MENU_MARGIN) };
}

/** The failure's own text when it has one, else the operation's fallback. */
export function failureText(error: unknown, fallback: string): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text.trim() === "" ? fallback : text;
}

export type MenuEntryKey = "newFolder" | "paste" | "reveal" | "copy" | "rename" | "delete";

export interface MenuOffer {
  /** What copy, rename and delete act on: the selection the click landed in, or the clicked row. */
  items: ProjectTreeNode[];
  entries: MenuEntryKey[];
}

/** The entries of a right-click on `item` (null: the empty part of the tree). */
export function menuOffer(
  item: ProjectTreeNode | null,
  selected: ReadonlySet<string>,
  selectedItems: readonly ProjectTreeNode[],
  clipCount: number,
  treeLoaded: boolean,
): MenuOffer {
  const items = item === null || isRootId(item.id) ? [] : selected.has(item.id) ? topLevelSelection(selectedItems) : [item];
  const entries: MenuEntryKey[] = [];
  if (treeLoaded && (item === null || item.kind === "folder")) entries.push("newFolder");
  if (clipCount > 0) entries.push("paste");
  if (item !== null) entries.push("reveal");
  if (items.length > 0) entries.push("copy");
  if (item !== null && !isRootId(item.id) && items.length === 1) entries.push("rename");
  if (items.length > 0) entries.push("delete");
  return { items, entries };
}

export type PanelKeyCommand = "copy" | "paste" | "delete";

export interface PanelKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** The command a key press inside the panel stands for, when there is something for it to act on. */
export function panelKeyCommand(event: PanelKey, selectedCount: number, clipCount: number): PanelKeyCommand | null {
  const withCommand = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (withCommand && key === "c") return selectedCount > 0 ? "copy" : null;
  if (withCommand && key === "v") return clipCount > 0 ? "paste" : null;
  if ((event.key === "Delete" || event.key === "Backspace") && selectedCount > 0) return "delete";
  return null;
}
