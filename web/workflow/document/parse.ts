// Reading workflow documents and graphs back. Reading keeps no state: a
// failure is thrown before any caller's store is touched.

import { workflowFolderOf } from "../../bridge";
import { getNodeDefinition, nodeTypeForDefinition } from "../../generation";
import type { GraphEdge, GraphNode, NodeRun, OutputAsset, StudioNodeData } from "../../model";
import { isMediaKind } from "../../outputs";
import type { Timeline } from "../../timeline";
import { newGraphId, normalizeNodeData, DEFAULT_PROMPT_WIDTH } from "../nodeTypes";
import { relocateDirectInputs } from "./build";
import { relocateAssetsIn } from "./relocate";
import { isPlainObject, nonEmptyText, putMember } from "../values";
import { holdsOutputAsset, PROMPT_WIDTH_FRAME, storedDefaults } from "./serialize";
import { readDocumentTimeline } from "./timeline";
import {
  WORKFLOW_DOCUMENT_KIND,
  WORKFLOW_SCHEMA_VERSION,
  type WorkflowDefaults,
  type WorkflowDocument,
  type WorkflowGraph,
  type WorkflowNode,
} from "./types";
import { validateWorkflowDocument } from "./validate";

export const UNSUPPORTED_DOCUMENT_MESSAGE = "Unsupported workflow document";
export const UNPARSABLE_GRAPH_MESSAGE = "Workflow JSON could not be parsed.";
export const UNSUPPORTED_GRAPH_MESSAGE = "Unsupported workflow graph format.";

const KEPT_ASSET_STATUSES: ReadonlySet<string> = new Set(["draft", "used", "saved"]);

function isGraphShape(value: unknown): value is WorkflowGraph {
  return (
    isPlainObject(value) &&
    value.schemaVersion === WORKFLOW_SCHEMA_VERSION &&
    Array.isArray(value.nodes) &&
    Array.isArray(value.edges)
  );
}

function isDocumentShape(value: unknown): value is WorkflowDocument {
  return (
    isPlainObject(value) &&
    value.schemaVersion === WORKFLOW_SCHEMA_VERSION &&
    value.kind === WORKFLOW_DOCUMENT_KIND &&
    isGraphShape(value.graph)
  );
}

// ---------------------------------------------------------------------------
// Nodes

function restoredDirectInputs(value: unknown): Record<string, OutputAsset[]> | undefined {
  if (!isPlainObject(value)) return undefined;
  const createdAt = new Date().toISOString();
  const ports: Record<string, OutputAsset[]> = {};
  for (const [port, items] of Object.entries(value)) {
    if (!Array.isArray(items)) continue;
    const kept = items.flatMap((item): OutputAsset[] => {
      if (!isPlainObject(item) || !nonEmptyText(item.id) || !nonEmptyText(item.name)) return [];
      if (!isMediaKind(item.kind)) return [];
      return [
        {
          ...item,
          createdAt: nonEmptyText(item.createdAt) ? item.createdAt : createdAt,
          meta: item.meta ?? `Direct ${item.kind} input`,
          status: typeof item.status === "string" && KEPT_ASSET_STATUSES.has(item.status) ? item.status : "new",
          tone: item.tone ?? item.kind,
        } as OutputAsset,
      ];
    });
    if (kept.length > 0) putMember(ports, port, kept);
  }
  return Object.keys(ports).length > 0 ? ports : undefined;
}

function restoredPosition(value: unknown): { x: number; y: number } {
  if (isPlainObject(value) && typeof value.x === "number" && typeof value.y === "number") return { x: value.x, y: value.y };
  return { x: 0, y: 0 };
}

/**
 * A graph node from its stored form. A node whose definition this build
 * lacks is kept, marked missing, with every stored value it had, so saving
 * writes it back unchanged.
 */
export function restoreWorkflowNode(value: unknown): GraphNode {
  if (!isPlainObject(value)) throw new TypeError("A workflow node is not an object");
  const definitionId = typeof value.definitionId === "string" ? value.definitionId : "";
  const variantId = typeof value.variantId === "string" ? value.variantId : undefined;
  const definition = getNodeDefinition(definitionId);
  const nodeType = nodeTypeForDefinition(definitionId, variantId);
  const run: NodeRun = isPlainObject(value.run) ? ({ ...value.run } as unknown as NodeRun) : { status: "idle" };
  const ui = isPlainObject(value.ui) ? value.ui : {};
  const data: StudioNodeData = {
    category: nodeType?.category ?? definition?.category ?? "utility",
    description: nodeType?.description ?? definition?.description ?? "Missing node definition",
    title: nodeType?.title ?? definition?.title ?? definitionId,
    templateType: nodeType?.type ?? `missing.${definitionId}`,
    parameters: isPlainObject(value.parameters) ? { ...value.parameters } : {},
    run,
    note: typeof value.note === "string" ? value.note : "",
    previewReady: run.status === "completed" && Array.isArray(run.outputAssetIds) && run.outputAssetIds.length > 0,
    missingDefinition: !definition || !nodeType,
  };
  const outputType = nodeType?.outputType ?? definition?.outputKind;
  if (outputType !== undefined) data.outputType = outputType;
  if (typeof value.definitionId === "string") data.definitionId = value.definitionId;
  if (typeof value.definitionVersion === "string") data.definitionVersion = value.definitionVersion;
  if (variantId !== undefined) data.variantId = variantId;
  const directInputAssets = restoredDirectInputs(value.directInputAssets);
  if (directInputAssets !== undefined) data.directInputAssets = directInputAssets;
  if (holdsOutputAsset({ inputSource: value.inputSource === "outputAsset" ? "outputAsset" : undefined, run })) {
    data.inputSource = "outputAsset";
  }
  if (typeof ui.previewHeight === "number") data.mediaHeight = ui.previewHeight;
  if (typeof ui.promptHeight === "number") data.promptHeight = ui.promptHeight;
  if (typeof ui.promptHidden === "boolean") data.promptHidden = ui.promptHidden;
  if (typeof ui.width === "number") data.promptWidth = Math.max(DEFAULT_PROMPT_WIDTH, ui.width - PROMPT_WIDTH_FRAME);
  return {
    data: normalizeNodeData(data),
    id: nonEmptyText(value.id) ? value.id : newGraphId(),
    position: restoredPosition(value.position),
    type: "studio",
  };
}

// ---------------------------------------------------------------------------
// Graphs

export interface ParsedWorkflowGraph {
  nodes: GraphNode[];
  edges: GraphEdge[];
  defaults: WorkflowDefaults;
  viewport?: unknown;
}

/** The in-memory graph of a stored graph, a whole document, or the JSON text of either. */
export function parseWorkflowGraph(input: unknown): ParsedWorkflowGraph {
  let value = input;
  if (typeof input === "string") {
    try {
      value = JSON.parse(input);
    } catch {
      throw new Error(UNPARSABLE_GRAPH_MESSAGE);
    }
  }
  if (isDocumentShape(value)) value = value.graph;
  if (!isGraphShape(value)) throw new Error(UNSUPPORTED_GRAPH_MESSAGE);
  const nodes = value.nodes.map(restoreWorkflowNode);
  const nodeIds = new Set(nodes.map((node) => node.id));
  const edges = (value.edges as unknown[]).flatMap((edge): GraphEdge[] => {
    if (!isPlainObject(edge) || !nodeIds.has(edge.sourceNodeId as string) || !nodeIds.has(edge.targetNodeId as string)) {
      return [];
    }
    return [
      {
        animated: true,
        id: String(edge.id),
        reconnectable: "target",
        source: edge.sourceNodeId as string,
        sourceHandle: typeof edge.sourcePortId === "string" ? edge.sourcePortId : null,
        target: edge.targetNodeId as string,
        targetHandle: typeof edge.targetPortId === "string" ? edge.targetPortId : null,
      },
    ];
  });
  return { nodes, edges, defaults: storedDefaults(value.defaults), viewport: value.viewport };
}

// ---------------------------------------------------------------------------
// Documents

export interface ParsedWorkflowDocument {
  /** The stored output records, paths absolute. */
  assets: OutputAsset[];
  /** The stored graph, direct-input paths absolute; the graph store's load action reads it. */
  graph: WorkflowGraph;
  timeline: Timeline | undefined;
}

function renamedRun(run: unknown, rename: (id: string) => string): unknown {
  if (!isPlainObject(run)) return run;
  const copy: Record<string, unknown> = { ...run };
  if (Array.isArray(run.outputAssetIds)) {
    copy.outputAssetIds = run.outputAssetIds.map((id) => (typeof id === "string" ? rename(id) : id));
  }
  if (isPlainObject(run.outputAssetPorts)) {
    const ports: Record<string, unknown> = {};
    for (const [id, port] of Object.entries(run.outputAssetPorts)) putMember(ports, rename(id), port);
    copy.outputAssetPorts = ports;
  }
  return copy;
}

function renamedClipAsset<T extends { asset?: { id?: string; outputId?: string } }>(item: T, rename: (id: string) => string): T {
  if (!item.asset) return item;
  const asset = { ...item.asset };
  if (asset.id !== undefined) asset.id = rename(asset.id);
  if (asset.outputId !== undefined) asset.outputId = rename(asset.outputId);
  return { ...item, asset };
}

function renamedTimeline(timeline: Timeline, rename: (id: string) => string): Timeline {
  return {
    ...timeline,
    tracks: timeline.tracks.map((track) => ({
      ...track,
      clips: track.clips.map((clip) => {
        const renamed = renamedClipAsset(clip, rename);
        if (renamed.source?.outputId === undefined) return renamed;
        return { ...renamed, source: { ...renamed.source, outputId: rename(renamed.source.outputId) } };
      }),
    })),
    directorClips: timeline.directorClips.map((director) => ({
      ...director,
      sources: director.sources.map((source) => renamedClipAsset(source, rename)),
    })),
  };
}

/**
 * Reads a `.zvw` text saved at `workflowPath`. A stored output whose id the
 * outputs store already holds for another file gets a new id, and the whole
 * document follows the rename, so two workflows never share one id for two files.
 */
export function parseWorkflowDocument(
  text: string,
  workflowPath: string,
  knownOutputs: readonly OutputAsset[] = [],
): ParsedWorkflowDocument {
  const value: unknown = JSON.parse(text);
  if (!isDocumentShape(value)) throw new Error(UNSUPPORTED_DOCUMENT_MESSAGE);
  validateWorkflowDocument(value);
  const folder = workflowFolderOf(workflowPath);
  const assets = relocateAssetsIn(Array.isArray(value.assets) ? value.assets : [], folder, "absolute");

  const knownPaths = new Map<string, string | undefined>();
  for (const output of knownOutputs) if (!knownPaths.has(output.id)) knownPaths.set(output.id, output.path);
  const replacements = new Map<string, string>();
  for (const asset of assets) {
    if (!knownPaths.has(asset.id) || knownPaths.get(asset.id) === asset.path) continue;
    const fresh = replacements.get(asset.id) ?? newGraphId();
    replacements.set(asset.id, fresh);
    asset.id = fresh;
  }
  const rename = (id: string): string => replacements.get(id) ?? id;

  const nodes = value.graph.nodes.map((node): WorkflowNode => {
    const relocated = relocateDirectInputs(node, folder, "absolute");
    if (replacements.size === 0) return relocated;
    const directInputAssets = relocated.directInputAssets;
    if (directInputAssets !== undefined) {
      for (const items of Object.values(directInputAssets)) {
        if (Array.isArray(items)) for (const item of items) if (typeof item.id === "string") item.id = rename(item.id);
      }
    }
    return { ...relocated, run: renamedRun(relocated.run, rename) as WorkflowNode["run"] };
  });
  const timeline = readDocumentTimeline(value.timeline, folder);
  return {
    assets,
    graph: { ...value.graph, nodes },
    timeline: timeline && replacements.size > 0 ? renamedTimeline(timeline, rename) : timeline,
  };
}
