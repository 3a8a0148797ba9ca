// Copied project items. A store of its own, so copied items survive a new
// workflow and a rebuilt panel.

import { create } from "zustand";

import type { ProjectTreeNode } from "../../bridge";

interface ProjectClipboardState {
  items: readonly ProjectTreeNode[];
  setItems: (items: readonly ProjectTreeNode[]) => void;
}

export const useProjectClipboard = create<ProjectClipboardState>()((set) => ({
  items: [],
  setItems: (items) => set({ items }),
}));

/** Empties the project clipboard (a new page starts with none). */
export function clearProjectClipboard(): void {
  useProjectClipboard.setState({ items: [] });
}
