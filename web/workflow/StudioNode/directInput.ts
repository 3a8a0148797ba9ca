// Files placed straight on a node's port: picked through the file dialog or
// dropped from the desktop. Each is imported into the active workflow and
// becomes the port's only input.

import { useCallback, useEffect, useState, type DragEvent } from "react";

import type { MediaKind } from "../../bridge";
import { notifyProjectOutputWritten, type OutputAsset } from "../../model";
import {
  draggedMediaFiles,
  ensureWorkflowUnchanged,
  importDroppedFile,
  isFileDrag,
  mediaKindOfDrag,
  pickAndImportMedia,
  requireActiveWorkflowPath,
} from "../../outputs";
import { errorText, postStatusMessage } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import { GRAPH_DIRECT_INPUT_DRAG_EVENT } from "./canvasContext";
import { workflowOutputs } from "../ports";

export interface DirectInputPort {
  id: string;
  kind: MediaKind;
  /** Whether the port takes a file at all. */
  direct: boolean;
}

export interface DirectDragHover {
  portId: string;
  accepted: boolean;
}

/** Makes the asset the port's one direct input; the store drops the wire into that port. */
export function bindDirectInput(nodeId: string, portId: string, asset: OutputAsset): void {
  workflowOutputs().add(asset);
  if (asset.path !== undefined && !asset.path.startsWith("blob:")) notifyProjectOutputWritten(asset.path);
  useWorkflowGraphStore.getState().setNodeDirectInputAssets(nodeId, portId, [asset]);
}

export function clearDirectInput(nodeId: string, portId: string): void {
  useWorkflowGraphStore.getState().setNodeDirectInputAssets(nodeId, portId, []);
}

export async function pickDirectInput(nodeId: string, port: DirectInputPort): Promise<void> {
  try {
    const asset = await pickAndImportMedia(port.kind);
    if (asset !== undefined) bindDirectInput(nodeId, port.id, asset);
  } catch (error) {
    postStatusMessage(errorText(error));
  }
}

async function importDroppedOnPort(nodeId: string, port: DirectInputPort, transfer: DataTransfer): Promise<void> {
  const [first] = draggedMediaFiles(transfer, [port.kind]);
  if (first === undefined) return;
  try {
    const workflowPath = await requireActiveWorkflowPath();
    const asset = await importDroppedFile(first);
    ensureWorkflowUnchanged(workflowPath);
    bindDirectInput(nodeId, port.id, asset);
  } catch (error) {
    postStatusMessage(errorText(error));
  }
}

const announceDirectDrag = (): void => {
  window.dispatchEvent(new CustomEvent(GRAPH_DIRECT_INPUT_DRAG_EVENT));
};

export interface DirectDropHandlers {
  onDragOver(event: DragEvent<HTMLElement>): void;
  onDragLeave(event: DragEvent<HTMLElement>): void;
  onDrop(event: DragEvent<HTMLElement>): void;
}

export interface DirectDrop {
  hover: DirectDragHover | null;
  handlersFor(port: DirectInputPort): DirectDropHandlers;
}

/** The drag-over marking of a node's ports, and the drops on them. */
export function useDirectDrop(nodeId: string): DirectDrop {
  const [hover, setHover] = useState<DirectDragHover | null>(null);

  useEffect(() => {
    const clear = () => setHover(null);
    window.addEventListener("dragend", clear, true);
    window.addEventListener("drop", clear, true);
    return () => {
      window.removeEventListener("dragend", clear, true);
      window.removeEventListener("drop", clear, true);
    };
  }, []);

  const handlersFor = useCallback(
    (port: DirectInputPort): DirectDropHandlers => ({
      onDragOver: (event) => {
        if (!isFileDrag(event.dataTransfer)) return;
        event.preventDefault();
        event.stopPropagation();
        announceDirectDrag();
        const accepted = port.direct && mediaKindOfDrag(event.dataTransfer, [port.kind]) !== undefined;
        event.dataTransfer.dropEffect = accepted ? "copy" : "none";
        setHover((current) =>
          current?.portId === port.id && current.accepted === accepted ? current : { portId: port.id, accepted },
        );
      },
      onDragLeave: (event) => {
        const next = event.relatedTarget;
        if (next instanceof Node && event.currentTarget.contains(next)) return;
        setHover((current) => (current?.portId === port.id ? null : current));
      },
      onDrop: (event) => {
        if (!isFileDrag(event.dataTransfer)) return;
        event.preventDefault();
        event.stopPropagation();
        announceDirectDrag();
        setHover(null);
        if (!port.direct) return;
        void importDroppedOnPort(nodeId, port, event.dataTransfer);
      },
    }),
    [nodeId],
  );

  return { hover, handlersFor };
}

/** The classes a port row or handle shows while files hover it. */
export function directDragClasses(hover: DirectDragHover | null, portId: string): string[] {
  if (hover?.portId !== portId) return [];
  return ["direct-drag-over", hover.accepted ? "direct-drag-accepted" : "direct-drag-rejected"];
}
