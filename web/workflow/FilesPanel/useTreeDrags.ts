// Files dragged in from the desktop (copied into the folder under the
// pointer) and media rows dragged out to the canvas or the timeline.

import { useState, type DragEvent } from "react";

import type { ImportableFile, ProjectTreeNode } from "../../bridge";
import { type ProjectItemMediaKind, startGraphDrag, startTimelineDrag } from "../../model";
import { MEDIA_ROW_KINDS } from "./projectTree";

const carriesFiles = (event: DragEvent): boolean => Array.from(event.dataTransfer?.types ?? []).includes("Files");

export function useTreeDrags(
  importDropped: (files: readonly ImportableFile[], targetId: string | null) => Promise<void>,
  renamingId: string | null,
  selectOnly: (id: string) => void,
) {
  const [dropTargetId, setDropTargetId] = useState<string | null>(null);

  const onFileDrag = (event: DragEvent, id: string | null) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = id === null ? "none" : "copy";
    setDropTargetId(id);
  };
  const onFileDragLeave = (event: DragEvent, id: string) => {
    const next = event.relatedTarget;
    if (next instanceof Node && event.currentTarget.contains(next)) return;
    setDropTargetId((before) => (before === id ? null : before));
  };
  const onFileDrop = (event: DragEvent, id: string | null) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.stopPropagation();
    setDropTargetId(null);
    if (id === null) return;
    void importDropped(Array.from(event.dataTransfer.files) as ImportableFile[], id);
  };

  const onMediaDragStart = (event: DragEvent<HTMLDivElement>, node: ProjectTreeNode) => {
    if (!MEDIA_ROW_KINDS.has(node.kind) || renamingId === node.id) {
      event.preventDefault();
      return;
    }
    selectOnly(node.id);
    const item = { kind: "project-item", mediaKind: node.kind as ProjectItemMediaKind, name: node.name, path: node.id } as const;
    startGraphDrag(event.dataTransfer, item, node.name, { element: event.currentTarget, clientX: event.clientX, clientY: event.clientY });
    startTimelineDrag(event.dataTransfer, item, node.name);
  };

  return { dropTargetId, onFileDrag, onFileDragLeave, onFileDrop, onMediaDragStart };
}
