// Outputs dropped on the canvas are copied into the workflow before their
// node appears; meanwhile the canvas shows a pending preview per import.

import { create } from "zustand";

import type { MediaKind } from "../../bridge";
import type { NodeType } from "../../generation";
import { getActiveWorkflowPath, onActiveWorkflowPathChange, type OutputAsset } from "../../model";
import {
  copyAssetIntoWorkflow,
  ensureWorkflowUnchanged,
  mediaAspectRatioFor,
  requireActiveWorkflowPath,
} from "../../outputs";
import { errorText, postStatusMessage } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import { workflowOutputs } from "../ports";

export interface DropPreview {
  kind: "node" | "output";
  position: { x: number; y: number };
  template: NodeType;
  outputKind?: MediaKind;
  outputName?: string;
  outputThumbnailUrl?: string;
}

export interface DropImport {
  id: string;
  preview: DropPreview;
  /** Null while the size is unknown; never 100, which would claim a finished copy. */
  percent: number | null;
}

interface DropImportState {
  imports: DropImport[];
  add(entry: DropImport): void;
  setPercent(id: string, percent: number | null): void;
  remove(id: string): void;
}

export const useDropImportStore = create<DropImportState>()((set) => ({
  imports: [],
  add: (entry) => set((state) => ({ imports: [...state.imports, entry] })),
  setPercent: (id, percent) =>
    set((state) => ({
      imports: state.imports.map((entry) => (entry.id === id && entry.percent !== percent ? { ...entry, percent } : entry)),
    })),
  remove: (id) => set((state) => ({ imports: state.imports.filter((entry) => entry.id !== id) })),
}));

export function importPercent(received: number, total: number | null): number | null {
  if (total === null || !(total > 0)) return null;
  return Math.min(99, Math.max(0, Math.floor((received / total) * 100)));
}

export async function dropOutputOnCanvas(output: OutputAsset, preview: DropPreview): Promise<void> {
  const store = useDropImportStore.getState();
  const id = crypto.randomUUID();
  store.add({ id, preview, percent: null });
  let owner = getActiveWorkflowPath();
  let cancelled = false;
  const stopListening = onActiveWorkflowPathChange((event) => {
    if (owner === null || event.detail.path === owner) return;
    cancelled = true;
    useDropImportStore.getState().remove(id);
  });
  try {
    const path = await requireActiveWorkflowPath();
    if (cancelled || (owner !== null && owner !== path)) return;
    owner = path;
    ensureWorkflowUnchanged(path);
    const copy = await copyAssetIntoWorkflow(output, path, ({ receivedBytes, totalBytes }) => {
      if (!cancelled) useDropImportStore.getState().setPercent(id, importPercent(receivedBytes, totalBytes));
    });
    if (cancelled) return;
    ensureWorkflowUnchanged(path);
    workflowOutputs().add(copy);
    const ratio = mediaAspectRatioFor(preview.outputThumbnailUrl);
    useWorkflowGraphStore
      .getState()
      .addInputNodeFromOutput(copy, preview.position, ratio === undefined ? {} : { mediaAspectRatio: ratio });
  } catch (error) {
    if (!cancelled) postStatusMessage(`${output.name}: ${errorText(error)}`);
  } finally {
    stopListening();
    useDropImportStore.getState().remove(id);
  }
}
