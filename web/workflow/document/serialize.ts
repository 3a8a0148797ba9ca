// The graph store's nodes and edges in their stored form. Paths stay as they
// are in memory; building the document makes them relative.

import type { GraphEdge, GraphNode, OutputAsset, StudioNodeData } from "../../model";
import { normalizeNodeData } from "../nodeTypes";
import { isPlainObject, nonEmptyText, putMember } from "../values";
import {
  WORKFLOW_SCHEMA_VERSION,
  type NodeUiState,
  type StoredNodeRun,
  type WorkflowDefaults,
  type WorkflowEdge,
  type WorkflowGraph,
  type WorkflowNode,
} from "./types";

/** The members a document stores of a run, in their written order. */
const STORED_RUN_MEMBERS = [
  "startedAt",
  "generationStartedAt",
  "finishedAt",
  "generationFinishedAt",
  "estimatedDurationMs",
  "error",
  "errorCode",
  "outputAssetIds",
  "outputAssetPorts",
  "previewSourcePortId",
  "progress",
  "queuePosition",
  "queueTotal",
  "remoteStatus",
  "remoteTaskId",
  "status",
  "taskId",
] as const satisfies readonly (keyof StoredNodeRun)[];

/** The width a document stores is the prompt box's plus its frame. */
export const PROMPT_WIDTH_FRAME = 22;

const BLOB_URL_MEMBERS = ["url", "thumbnailUrl", "firstFrameUrl", "lastFrameUrl"] as const;

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function storedRun(run: unknown): StoredNodeRun {
  if (!isPlainObject(run)) return { status: "idle" };
  const stored: Record<string, unknown> = {};
  for (const member of STORED_RUN_MEMBERS) {
    if (run[member] !== undefined) stored[member] = run[member];
  }
  return stored as unknown as StoredNodeRun;
}

/** An input node that holds an existing output rather than a file it ran for. */
export function holdsOutputAsset(data: Pick<StudioNodeData, "inputSource" | "run">): boolean {
  if (data.inputSource === "outputAsset") return true;
  const run = data.run as Partial<StoredNodeRun> | undefined;
  return (
    Array.isArray(run?.outputAssetIds) &&
    run.outputAssetIds.length > 0 &&
    typeof run.taskId === "string" &&
    run.taskId.startsWith("output-drop-")
  );
}

function storedDirectInputs(value: unknown): Record<string, OutputAsset[]> | undefined {
  if (!isPlainObject(value)) return undefined;
  const ports: Record<string, OutputAsset[]> = {};
  for (const [port, items] of Object.entries(value)) {
    if (!Array.isArray(items)) continue;
    const kept = items
      .filter((item): item is OutputAsset => isPlainObject(item) && nonEmptyText(item.id) && nonEmptyText(item.name) && nonEmptyText(item.kind))
      .map((item) => {
        const copy: Record<string, unknown> = { ...item };
        for (const member of BLOB_URL_MEMBERS) {
          const url = copy[member];
          if (typeof url === "string" && url.startsWith("blob:")) delete copy[member];
        }
        return copy as unknown as OutputAsset;
      });
    if (kept.length > 0) putMember(ports, port, kept);
  }
  return Object.keys(ports).length > 0 ? ports : undefined;
}

function storedUi(data: StudioNodeData): NodeUiState {
  const ui: NodeUiState = {};
  if (isFiniteNumber(data.mediaHeight)) ui.previewHeight = data.mediaHeight;
  if (isFiniteNumber(data.promptHeight)) ui.promptHeight = data.promptHeight;
  if (typeof data.promptHidden === "boolean") ui.promptHidden = data.promptHidden;
  if (isFiniteNumber(data.promptWidth)) ui.width = data.promptWidth + PROMPT_WIDTH_FRAME;
  return ui;
}

export function serializeWorkflowNode(node: GraphNode): WorkflowNode {
  const data = normalizeNodeData(node.data);
  const directInputAssets = storedDirectInputs(data.directInputAssets);
  const note = typeof data.note === "string" ? data.note.trim() : "";
  return {
    definitionId: typeof data.definitionId === "string" ? data.definitionId : `legacy.${data.templateType}`,
    definitionVersion: typeof data.definitionVersion === "string" ? data.definitionVersion : "legacy",
    ...(directInputAssets === undefined ? {} : { directInputAssets }),
    id: node.id,
    ...(holdsOutputAsset(data) ? { inputSource: "outputAsset" as const } : {}),
    ...(note === "" ? {} : { note }),
    parameters: isPlainObject(data.parameters) ? { ...data.parameters } : {},
    position: { x: node.position.x, y: node.position.y },
    run: storedRun(data.run),
    ui: storedUi(data),
    variantId: typeof data.variantId === "string" ? data.variantId : "default",
  };
}

function storedEdge(edge: GraphEdge): WorkflowEdge | undefined {
  if (!nonEmptyText(edge.sourceHandle) || !nonEmptyText(edge.targetHandle)) return undefined;
  return {
    id: edge.id,
    sourceNodeId: edge.source,
    sourcePortId: edge.sourceHandle,
    targetNodeId: edge.target,
    targetPortId: edge.targetHandle,
  };
}

/** The workflow's own defaults: only non-empty text members count. */
export function storedDefaults(defaults: unknown): WorkflowDefaults {
  const stored: WorkflowDefaults = {};
  if (!isPlainObject(defaults)) return stored;
  if (nonEmptyText(defaults.aspectRatio)) stored.aspectRatio = defaults.aspectRatio;
  if (nonEmptyText(defaults.resolution)) stored.resolution = defaults.resolution;
  return stored;
}

export function serializeWorkflowGraph(
  nodes: readonly GraphNode[],
  edges: readonly GraphEdge[],
  viewport?: unknown,
  workflowDefaults?: WorkflowDefaults,
): WorkflowGraph {
  const graph: WorkflowGraph = {
    defaults: storedDefaults(workflowDefaults),
    edges: edges.flatMap((edge) => storedEdge(edge) ?? []),
    nodes: nodes.map(serializeWorkflowNode),
    schemaVersion: WORKFLOW_SCHEMA_VERSION,
  };
  if (viewport !== undefined) graph.viewport = viewport;
  return graph;
}
