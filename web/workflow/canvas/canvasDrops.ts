// What the canvas makes of a drag: the ghost shown while it hovers and the
// nodes a drop adds. Drops over nodes belong to the nodes.

import type { MediaKind } from "../../bridge";
import { activeGraphDragSource, type GraphDragPayload, hasGraphDrag, type OutputAsset, readGraphDragPayload } from "../../model";
import {
  copyAssetIntoWorkflow,
  draggedMediaFiles,
  ensureWorkflowUnchanged,
  importDroppedFile,
  isFileDrag,
  mediaAspectRatioFor,
  mediaKindOfDrag,
  projectInputAsset,
  requireActiveWorkflowPath,
} from "../../outputs";
import { errorText, postStatusMessage } from "../../shell";
import { dropOutputOnCanvas, inputTemplateTypeForKind, outputThumbnailUrl, type DropPreview } from "../graphDrag";
import { useWorkflowGraphStore } from "../graphStore";
import { nodeTypeFor, nodeTypeForVariant } from "../nodeTypes";
import { workflowOutputs } from "../ports";

export interface FlowPoint {
  x: number;
  y: number;
}

/** The kinds a dropped file may have, in the order the hover preview tries them. */
export const DROPPABLE_KINDS: readonly MediaKind[] = ["audio", "image", "text", "video"];

/** Files dropped together are fanned out so that no node hides another. */
export const FILE_DROP_STEP = 36;

const DROP_LABELS: Readonly<Record<MediaKind, string>> = {
  audio: "Drop audio",
  image: "Drop image",
  text: "Drop text",
  video: "Drop video",
};

/** Whether the element under the pointer is, or is inside, a node. */
export function isOverNode(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(".react-flow__node, .graph-node") !== null;
}

export function carriesMediaFiles(transfer: DataTransfer | null): boolean {
  return transfer !== null && isFileDrag(transfer) && mediaKindOfDrag(transfer, DROPPABLE_KINDS) !== undefined;
}

export function isDroppable(transfer: DataTransfer | null): boolean {
  return hasGraphDrag(transfer) || carriesMediaFiles(transfer);
}

const findOutput = (outputId: string): OutputAsset | undefined =>
  workflowOutputs().find(outputId);

function inputNodeType(kind: string) {
  const templateType = inputTemplateTypeForKind(kind);
  return templateType === null ? undefined : nodeTypeFor(templateType);
}

/** The ghost of what a graph payload would become at a point; null when it would become nothing. */
export function payloadPreview(payload: GraphDragPayload, position: FlowPoint): DropPreview | null {
  if (payload.kind === "node-template") {
    const template = nodeTypeForVariant(payload.templateType, payload.variantId);
    return template === undefined ? null : { kind: "node", position, template };
  }
  if (payload.kind === "project-item") {
    const template = inputNodeType(payload.mediaKind);
    return template === undefined
      ? null
      : { kind: "output", position, template, outputKind: payload.mediaKind, outputName: payload.name };
  }
  const output = findOutput(payload.outputId);
  const template = output === undefined ? undefined : inputNodeType(output.kind);
  if (output === undefined || template === undefined) return null;
  const thumbnail = activeGraphDragSource()?.thumbnailUrl ?? outputThumbnailUrl(output);
  return {
    kind: "output",
    position,
    template,
    outputKind: output.kind,
    outputName: output.name,
    ...(thumbnail === undefined ? {} : { outputThumbnailUrl: thumbnail }),
  };
}

/** The ghost of a hovering drag at a point. */
export function dropPreviewFor(transfer: DataTransfer | null, position: FlowPoint): DropPreview | null {
  const payload = readGraphDragPayload(transfer);
  if (payload !== null) return payloadPreview(payload, position);
  if (transfer === null || !isFileDrag(transfer)) return null;
  const kind = DROPPABLE_KINDS.find((candidate) => mediaKindOfDrag(transfer, [candidate]) !== undefined);
  const template = kind === undefined ? undefined : inputNodeType(kind);
  if (kind === undefined || template === undefined) return null;
  return { kind: "output", position, template, outputKind: kind, outputName: DROP_LABELS[kind] };
}

/** Imports the dropped files together and adds one input node per file, fanned out from the drop point. */
async function dropFiles(transfer: DataTransfer, position: FlowPoint): Promise<void> {
  // The files must be taken from the transfer before the first await: the
  // browser empties it once the drop event returns.
  const files = draggedMediaFiles(transfer, DROPPABLE_KINDS);
  if (files.length === 0) return;
  const path = await requireActiveWorkflowPath();
  const assets = await Promise.all(files.map((file) => importDroppedFile(file)));
  ensureWorkflowUnchanged(path);
  const outputs = workflowOutputs();
  const { addInputNodeFromOutput } = useWorkflowGraphStore.getState();
  assets.forEach((asset, index) => {
    outputs.add(asset);
    const step = FILE_DROP_STEP * index;
    addInputNodeFromOutput(asset, { x: position.x + step, y: position.y + step });
  });
}

async function dropProjectItem(
  item: Extract<GraphDragPayload, { kind: "project-item" }>,
  position: FlowPoint,
): Promise<void> {
  const path = await requireActiveWorkflowPath();
  const asset = await projectInputAsset({ kind: item.mediaKind, name: item.name, path: item.path });
  const ratio = mediaAspectRatioFor(outputThumbnailUrl(asset));
  const copy = await copyAssetIntoWorkflow(asset, path);
  ensureWorkflowUnchanged(path);
  workflowOutputs().add(copy);
  useWorkflowGraphStore
    .getState()
    .addInputNodeFromOutput(copy, position, ratio === undefined ? {} : { mediaAspectRatio: ratio });
}

/**
 * Turns a drop on the empty canvas into nodes. Resolves once the nodes are
 * added or the failure is shown; a template or output that cannot be
 * resolved is ignored without a word.
 */
export async function dropOnCanvas(transfer: DataTransfer, position: FlowPoint): Promise<void> {
  const payload = readGraphDragPayload(transfer);
  try {
    if (payload === null) {
      await dropFiles(transfer, position);
    } else if (payload.kind === "node-template") {
      const template = nodeTypeForVariant(payload.templateType, payload.variantId);
      if (template !== undefined) useWorkflowGraphStore.getState().addNodeFromTemplate(template, position);
    } else if (payload.kind === "output") {
      const output = findOutput(payload.outputId);
      const preview = output === undefined ? null : payloadPreview(payload, position);
      if (output !== undefined && preview !== null) await dropOutputOnCanvas(output, preview);
    } else {
      await dropProjectItem(payload, position);
    }
  } catch (error) {
    postStatusMessage(errorText(error));
  }
}
