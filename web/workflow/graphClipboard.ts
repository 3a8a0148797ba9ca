// The node clipboard: copies of nodes with their wires and the output records
// their runs made. Pasting into the workflow that owns it is immediate;
// pasting into another one copies the media into that workflow first.

import type { OutputRecords } from "../generation";
import type { GraphEdge, GraphNode, OutputAsset, StudioNodeData } from "../model";
import { copyAssetIntoWorkflow } from "../outputs";
import { putMember } from "./values";
import { newGraphId, normalizeNodeData } from "./nodeTypes";
import { refreshOutputPreviews, type GraphModel } from "./graphEdits";

export interface NodeClipboard {
  /** The active workflow storage path when the nodes were copied. */
  owner: string | null;
  nodes: GraphNode[];
  /** Output id to a copy of its record, for the copied nodes' run outputs. */
  assets: Map<string, OutputAsset>;
  /** The wires whose both ends were copied. */
  edges: GraphEdge[];
  pasteCount: number;
}

/** The visible canvas area, in graph coordinates. */
export interface PasteArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const PASTE_MARGIN = 24;
const PASTE_CYCLE = 6;

export const CLIPBOARD_MEDIA_UNAVAILABLE = "Clipboard media is unavailable: ";

const hasOutputs = (data: StudioNodeData): boolean => (data.run?.outputAssetIds?.length ?? 0) > 0;

/** A node as the clipboard keeps it: only a finished result survives, other runs start afresh. */
export function clipboardNode(node: GraphNode): GraphNode {
  const copy = structuredClone({ ...node, data: normalizeNodeData(node.data) });
  const data: StudioNodeData = copy.data;
  const run = data.run ?? { status: "idle" };
  const holdsOutput =
    data.inputSource === "outputAsset" ||
    (data.category === "input" && hasOutputs(data) && typeof run.taskId === "string" && run.taskId.startsWith("output-drop-"));
  if (holdsOutput) data.inputSource = "outputAsset";
  if (data.category !== "output" && run.status === "completed" && hasOutputs(data)) {
    data.run = {
      status: "completed",
      progress: 100,
      outputAssetIds: run.outputAssetIds ?? [],
      ...(run.outputAssetPorts === undefined ? {} : { outputAssetPorts: run.outputAssetPorts }),
      ...(run.startedAt === undefined ? {} : { startedAt: run.startedAt }),
      ...(run.finishedAt === undefined ? {} : { finishedAt: run.finishedAt }),
      ...(run.generationStartedAt === undefined ? {} : { generationStartedAt: run.generationStartedAt }),
      ...(run.generationFinishedAt === undefined ? {} : { generationFinishedAt: run.generationFinishedAt }),
    };
    data.previewReady = true;
  } else {
    data.run = { status: "idle" };
    data.previewReady = false;
  }
  return copy;
}

/** The selected nodes, their wires among themselves and their outputs' records; nothing without a selected node. */
export function copySelection(
  model: GraphModel,
  outputs: readonly OutputAsset[],
  owner: string | null,
): NodeClipboard | undefined {
  const selected = model.nodes.filter((node) => node.selected);
  if (selected.length === 0) return undefined;
  const nodes = selected.map(clipboardNode);
  const ids = new Set(nodes.flatMap((node) => node.data.run.outputAssetIds ?? []));
  const assets = new Map<string, OutputAsset>();
  for (const output of outputs) {
    if (ids.has(output.id) && !assets.has(output.id)) assets.set(output.id, structuredClone(output));
  }
  const copied = new Set(selected.map((node) => node.id));
  const edges = model.edges.filter((edge) => copied.has(edge.source) && copied.has(edge.target)).map((edge) => structuredClone(edge));
  return { owner, nodes, assets, edges, pasteCount: 0 };
}

export function isPasteArea(rect: PasteArea): boolean {
  return [rect.x, rect.y, rect.width, rect.height].every(Number.isFinite) && rect.width > 0 && rect.height > 0;
}

const widthOf = (node: GraphNode): number => node.measured?.width ?? node.width ?? 0;
const heightOf = (node: GraphNode): number => node.measured?.height ?? node.height ?? 0;

/** Where a box of a size starts on one axis: centred, shifted by the paste's offset, never nearer the start than the margin. */
function pasteStart(start: number, extent: number, size: number, offset: number): number {
  return start + Math.max(PASTE_MARGIN, Math.min(extent - size - PASTE_MARGIN, (extent - size) / 2 + offset));
}

/**
 * The copies placed in the area and selected, with fresh ids and their wires
 * among themselves; everything else deselected.
 */
export function placeCopies(
  model: GraphModel,
  copies: readonly GraphNode[],
  clipboardEdges: readonly GraphEdge[],
  area: PasteArea,
  pasteCount: number,
  outputs: OutputRecords,
): GraphModel {
  if (copies.length === 0) return model;
  const left = Math.min(...copies.map((node) => node.position.x));
  const top = Math.min(...copies.map((node) => node.position.y));
  const width = Math.max(...copies.map((node) => node.position.x + widthOf(node))) - left;
  const height = Math.max(...copies.map((node) => node.position.y + heightOf(node))) - top;
  const offset = (pasteCount % PASTE_CYCLE) * PASTE_MARGIN;
  const dx = pasteStart(area.x, area.width, width, offset) - left;
  const dy = pasteStart(area.y, area.height, height, offset) - top;

  const newIds = new Map(copies.map((node) => [node.id, newGraphId()]));
  const placed = copies.map((node) => ({
    ...node,
    id: newIds.get(node.id) as string,
    position: { x: node.position.x + dx, y: node.position.y + dy },
    dragging: false,
    selected: true,
  }));
  const edges = clipboardEdges.flatMap((edge): GraphEdge[] => {
    const source = newIds.get(edge.source);
    const target = newIds.get(edge.target);
    return source && target ? [{ ...structuredClone(edge), id: newGraphId(), source, target, selected: false }] : [];
  });
  return {
    ...model,
    nodes: [
      ...model.nodes.map((node) => (node.selected ? { ...node, selected: false } : node)),
      ...refreshOutputPreviews(placed, edges, outputs),
    ],
    edges: [...model.edges.map((edge) => (edge.selected ? { ...edge, selected: false } : edge)), ...edges],
    selectedNodeId: placed[0]?.id ?? model.selectedNodeId,
  };
}

/**
 * Copies the media of clipboard nodes into another workflow, each output
 * once: direct inputs become their copies, run outputs their copies' ids.
 * Fails before copying anything when a run output's record is not on the
 * clipboard.
 */
export async function copyClipboardMedia(
  nodes: readonly GraphNode[],
  assets: ReadonlyMap<string, OutputAsset>,
  workflowPath: string,
  copyAsset: (asset: OutputAsset, workflowPath: string) => Promise<OutputAsset> = copyAssetIntoWorkflow,
): Promise<{ nodes: GraphNode[]; copies: OutputAsset[] }> {
  for (const node of nodes) {
    const missing = (node.data.run.outputAssetIds ?? []).find((id) => !assets.has(id));
    if (missing !== undefined) throw new Error(CLIPBOARD_MEDIA_UNAVAILABLE + missing);
  }
  const copies = new Map<string, OutputAsset>();
  const copyOf = async (asset: OutputAsset): Promise<OutputAsset> => {
    let copy = copies.get(asset.id);
    if (copy === undefined) {
      copy = await copyAsset(asset, workflowPath);
      copies.set(asset.id, copy);
    }
    return copy;
  };

  const result: GraphNode[] = [];
  for (const node of nodes) {
    let data = node.data;
    if (data.directInputAssets) {
      const ports: Record<string, OutputAsset[]> = {};
      for (const [port, items] of Object.entries(data.directInputAssets)) {
        const copied: OutputAsset[] = [];
        for (const item of items) copied.push(await copyOf(item));
        putMember(ports, port, copied);
      }
      data = { ...data, directInputAssets: ports };
    }
    const run = data.run;
    if (run.outputAssetIds && run.outputAssetIds.length > 0) {
      const outputAssetIds: string[] = [];
      for (const id of run.outputAssetIds) outputAssetIds.push((await copyOf(assets.get(id) as OutputAsset)).id);
      const copiedRun = { ...run, outputAssetIds };
      if (run.outputAssetPorts) {
        const ports: Record<string, string> = {};
        for (const [id, port] of Object.entries(run.outputAssetPorts)) {
          const copy = copies.get(id);
          if (copy) putMember(ports, copy.id, port);
        }
        copiedRun.outputAssetPorts = ports;
      }
      data = { ...data, run: copiedRun };
    }
    result.push({ ...node, data });
  }
  return { nodes: result, copies: [...copies.values()] };
}
