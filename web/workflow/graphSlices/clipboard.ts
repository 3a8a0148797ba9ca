// Copying the selected nodes and pasting them, into this workflow or into
// another one, whose media the copies then take along.

import type { GraphNode } from "../../model";
import { getActiveWorkflowPath } from "../../model";
import { ensureWorkflowUnchanged, requireActiveWorkflowPath } from "../../outputs";
import { errorText, postStatusMessage } from "../../shell";
import { copyClipboardMedia, copySelection, isPasteArea, placeCopies, type NodeClipboard } from "../graphClipboard";
import { workflowOutputs } from "../ports";
import { commitEdit, currentOutputs, modelOf, type ClipboardActions, type GraphSlice } from "./state";

let clipboard: NodeClipboard | null = null;

/** Forgets the node clipboard; for tests that need a fresh front end. */
export function clearNodeClipboard(): void {
  clipboard = null;
}

export const clipboardSlice: GraphSlice<ClipboardActions> = (set, get) => ({
  copySelectedNodes: () => {
    const copied = copySelection(modelOf(get()), currentOutputs(), getActiveWorkflowPath());
    if (!copied) return false;
    clipboard = copied;
    return true;
  },

  pasteCopiedNodes: (area) => {
    const source = clipboard;
    if (!source || source.nodes.length === 0 || !isPasteArea(area)) return false;
    const copies = source.nodes.map((node) => structuredClone(node));
    const place = (nodes: GraphNode[]): void => {
      commitEdit(set, get, placeCopies(modelOf(get()), nodes, source.edges, area, source.pasteCount, currentOutputs()));
      source.pasteCount += 1;
    };
    if (source.owner === getActiveWorkflowPath()) {
      place(copies);
      return true;
    }
    // A failed host command rejects with its bare text, not an Error; the
    // status bar shows every failure in one form.
    void (async () => {
      const workflowPath = await requireActiveWorkflowPath();
      const copied = await copyClipboardMedia(copies, source.assets, workflowPath);
      ensureWorkflowUnchanged(workflowPath);
      const outputs = workflowOutputs();
      for (const asset of copied.copies) outputs.add(asset);
      place(copied.nodes);
    })().catch((error: unknown) => postStatusMessage(`Error: ${errorText(error)}`));
    return true;
  },
});
