// The active workflow's graph: its nodes and wires as the canvas shows them,
// the selection and the workflow's own defaults. Every editing gesture is one
// action here; each replaces the state as a whole and keeps the output nodes'
// previews in step. Runs are started and followed by the run flow; the store
// only prepares them and applies their updates.

import type { EdgeChangeset, NodeChangeset } from "@xyflow/react";
import { create } from "zustand";

import {
  getNodeDefinition,
  getNodeVariant,
  isRecoverableRunFailure,
  mergeRunUpdate,
  nodeRunSummary,
  outputAssetText,
  type NodeRunSummary,
  type NodeType,
} from "../generation";
import {
  createRunClock,
  getActiveWorkflowPath,
  type GraphConnection,
  type GraphEdge,
  type GraphNode,
  nextRunEstimateMs,
  type NodeRun,
  type OutputAsset,
  resolveActiveWorkflowPath,
  type RunClock,
  type RunUpdate,
  type StudioNodeData,
  type WorkflowDefaults,
} from "../model";
import { ensureWorkflowUnchanged, requireActiveWorkflowPath } from "../outputs";
import { errorText, postStatusMessage } from "../shell";
import { inputTemplateTypeForKind } from "./graphDrag/dropTargets";
import { parseWorkflowGraph, serializeWorkflowGraph, type WorkflowGraph } from "./document";
import {
  changeVariantIn,
  clearSelectionIn,
  connectEdge,
  reconnectEdge,
  refreshOutputPreviews,
  removeSelectedIn,
  selectNodeIn,
  withData,
  withoutDirectInput,
  type GraphModel,
} from "./graphEdits";
import { copyClipboardMedia, copySelection, isPasteArea, placeCopies, type NodeClipboard, type PasteArea } from "./graphClipboard";
import { createNodeData, nodeTypeFor, pruneInvalidEdges, resolveConnection } from "./nodeTypes";
import { nodeRunFlow, runsInInactiveWorkflow, type RunTarget } from "./runFlow";
import { workflowOutputs } from "./ports";

/** One output port: a node and its handle. */
export interface GraphPort {
  nodeId: string;
  handleId: string;
}

export interface NodeSize {
  width?: number;
  height?: number;
}

export interface InputNodeOptions {
  /** "w / h" of the output's media. */
  mediaAspectRatio?: string;
}

export const RUN_ALL_STAGGER_MS = 140;
const DEFAULT_POSITION = { x: 120, y: 120 };
const SYNC_PROGRESS_MIN = 8;
const SYNC_PROGRESS_MAX = 95;
const SYNC_PROGRESS_DEFAULT = 18;

export interface WorkflowGraphState extends GraphModel {
  addNodeFromTemplate(nodeType: NodeType, position?: { x: number; y: number }): void;
  addInputNodeFromOutput(output: OutputAsset, position?: { x: number; y: number }, options?: InputNodeOptions): boolean;
  clearSelection(): void;
  selectNode(nodeId: string, additive?: boolean, baseSelection?: readonly string[]): void;
  setSelectedNodeId(id: string | null): void;
  onNodesChange(changes: NodeChangeset<GraphNode>): void;
  onEdgesChange(changes: EdgeChangeset<GraphEdge>): void;
  onConnect(connection: GraphConnection): void;
  onReconnect(oldEdge: GraphEdge, connection: GraphConnection): void;
  reassignOutgoingEdges(from: GraphPort, to: GraphPort): void;
  removeEdge(edgeId: string): void;
  removeOutgoingEdges(port: GraphPort): void;
  removeSelectedElements(): boolean;
  copySelectedNodes(): boolean;
  pasteCopiedNodes(area: PasteArea): boolean;
  setNodeDirectInputAssets(nodeId: string, portId: string, assets: readonly OutputAsset[]): void;
  updateNodeParameter(nodeId: string, key: string, value: unknown): void;
  updateNodePrompt(nodeId: string, text: string): void;
  updateNodeNote(nodeId: string, note: string): void;
  updateNodeVariant(nodeId: string, variantId: string): void;
  updateNodeMediaSize(nodeId: string, size: NodeSize): void;
  updateNodePromptSize(nodeId: string, size: NodeSize): void;
  toggleNodePromptVisibility(nodeId: string): void;
  setAllNodePromptVisibility(visible: boolean): void;
  setWorkflowDefault(key: keyof WorkflowDefaults, value: string | null | undefined): void;
  exportWorkflowGraph(): WorkflowGraph;
  loadWorkflowGraph(input: unknown): boolean;
  runNodePreview(nodeId: string): void;
  runAllNodes(): void;
  syncNodeTask(nodeId: string): void;
  clearRecoverableRunErrors(executorKinds: readonly string[]): number;
}

/** The outputs store's records, which decide which outputs belong to which port. */
const currentOutputs = (): readonly OutputAsset[] => workflowOutputs().all();

let clipboard: NodeClipboard | null = null;

/** Forgets the node clipboard; for tests that need a fresh front end. */
export function clearNodeClipboard(): void {
  clipboard = null;
}

function modelOf(state: WorkflowGraphState): GraphModel {
  return { nodes: state.nodes, edges: state.edges, selectedNodeId: state.selectedNodeId, workflowDefaults: state.workflowDefaults };
}

/** A node's executor kind: its variant's, its definition's first variant's, else its node type's. */
function executorKindOf(data: StudioNodeData): string | undefined {
  const definition = data.definitionId === undefined ? undefined : getNodeDefinition(data.definitionId);
  if (definition) {
    const variant =
      data.variantId === undefined ? definition.variants[0] : getNodeVariant(definition.id, data.variantId);
    if (variant) return variant.executor.kind;
  }
  return nodeTypeFor(data.templateType)?.executor.kind;
}

const clampSyncProgress = (progress: number | undefined): number =>
  Math.min(SYNC_PROGRESS_MAX, Math.max(SYNC_PROGRESS_MIN, progress ?? SYNC_PROGRESS_DEFAULT));

export const useWorkflowGraphStore = create<WorkflowGraphState>()((set, get) => {
  /** Takes an edit's result; an edit that changed nothing leaves the state as it was. */
  const commit = (next: GraphModel): void => {
    const state = get();
    const unchanged =
      next.nodes === state.nodes &&
      next.edges === state.edges &&
      next.selectedNodeId === state.selectedNodeId &&
      next.workflowDefaults === state.workflowDefaults;
    if (!unchanged) set(next);
  };

  /** Changes one node's data; an unknown node changes nothing. */
  const updateNode = (nodeId: string, change: (data: StudioNodeData) => Partial<StudioNodeData>): void => {
    const { nodes } = get();
    if (!nodes.some((node) => node.id === nodeId)) return;
    set({ nodes: nodes.map((node) => (node.id === nodeId ? withData(node, change(node.data)) : node)) });
  };

  /** The edges without those given; output previews follow. */
  const removeEdgesWhere = (remove: (edge: GraphEdge) => boolean): void => {
    const { nodes, edges } = get();
    const kept = edges.filter((edge) => !remove(edge));
    set({ edges: kept, nodes: refreshOutputPreviews(nodes, kept, currentOutputs()) });
  };

  const runTarget = (node: GraphNode, workflowPath: string | null): RunTarget => {
    const { nodes, edges, workflowDefaults } = get();
    return { edges, node, nodes, workflowPath, workflowDefaults };
  };

  /**
   * Applies one runner update of a run started for a workflow path. The run
   * log hears every update, also of a node since deleted or of a workflow no
   * longer active, so it names the node as it was when the run started.
   */
  const applyRunUpdate = (
    nodeId: string,
    summary: NodeRunSummary,
    workflowPath: string | null,
    clock: RunClock,
    update: RunUpdate,
  ): void => {
    const flow = nodeRunFlow();
    const executorKind = update.taskPlan?.executorKind ?? update.request?.executor?.kind;
    const run = clock.stamp(update.run, Date.now(), executorKind);
    const stamped: RunUpdate = { ...update, run };
    const category = update.request?.definition?.category;
    if (update.request && category !== "input" && category !== "output" && workflowPath) {
      flow.recordClientTiming?.(update.outputAssetIds ?? run.outputAssetIds ?? [], run, workflowPath);
    }
    flow.recordUpdate?.(summary, {
      run,
      ...(update.request ? { request: update.request } : {}),
      ...(update.taskPlan ? { taskPlan: update.taskPlan } : {}),
    });
    if (runsInInactiveWorkflow(workflowPath)) {
      flow.updateInactiveWorkflow?.({ path: workflowPath, nodeId, run });
      return;
    }
    const { nodes, edges } = get();
    const target = nodes.find((candidate) => candidate.id === nodeId);
    if (!target || target.data.run?.taskId !== run.taskId) return;
    const updated = nodes.map((candidate) =>
      candidate.id === nodeId
        ? withData(candidate, {
            previewReady: update.previewReady ?? candidate.data.previewReady,
            run: mergeRunUpdate(candidate.data.run, stamped),
          })
        : candidate,
    );
    set({ nodes: refreshOutputPreviews(updated, edges, currentOutputs(), nodeId) });
  };

  /** Puts a started run on its node. */
  const startRun = (nodeId: string, run: NodeRun): void => {
    const { nodes, edges } = get();
    const started = nodes.map((node) => (node.id === nodeId ? withData(node, { previewReady: false, run }) : node));
    set({ nodes: refreshOutputPreviews(started, edges, currentOutputs(), nodeId) });
  };

  return {
    nodes: [],
    edges: [],
    selectedNodeId: null,
    workflowDefaults: {},

    addNodeFromTemplate: (nodeType, position = DEFAULT_POSITION) => {
      const { nodes, edges, workflowDefaults } = get();
      const added = [...nodes, createNodeData(nodeType, position, workflowDefaults)];
      set({ nodes: refreshOutputPreviews(added, edges, currentOutputs()) });
    },

    addInputNodeFromOutput: (output, position = DEFAULT_POSITION, options = {}) => {
      const templateType = inputTemplateTypeForKind(output.kind);
      const nodeType = templateType === null ? undefined : nodeTypeFor(templateType);
      if (!nodeType) return false;
      const made = createNodeData(nodeType, position, get().workflowDefaults);
      const parameters = { ...made.data.parameters };
      const text = output.kind === "text" ? outputAssetText(output) : undefined;
      if (text !== undefined && Object.hasOwn(parameters, "prompt")) parameters.prompt = text;
      const node: GraphNode = {
        ...made,
        selected: true,
        data: {
          ...made.data,
          parameters,
          ...(options.mediaAspectRatio === undefined ? {} : { mediaAspectRatio: options.mediaAspectRatio }),
          inputSource: "outputAsset",
          note: output.name,
          previewReady: true,
          run: {
            outputAssetIds: [output.id],
            progress: 100,
            status: "completed",
            taskId: `output-drop-${output.id}-${Date.now().toString(36)}`,
          },
        },
      };
      const deselected = clearSelectionIn(modelOf(get()));
      const added = [...deselected.nodes, node];
      set({ nodes: refreshOutputPreviews(added, deselected.edges, currentOutputs()), edges: deselected.edges, selectedNodeId: node.id });
      return true;
    },

    clearSelection: () => commit(clearSelectionIn(modelOf(get()))),

    selectNode: (nodeId, additive, baseSelection) => commit(selectNodeIn(modelOf(get()), nodeId, additive, baseSelection)),

    setSelectedNodeId: (id) => set({ selectedNodeId: id }),

    onNodesChange: (changes) => {
      const state = get();
      const nodes = changes.applyTo(state.nodes);
      const edges = pruneInvalidEdges(nodes, state.edges);
      const selecting = changes.toArray().find((change) => change.type === "select" && change.selected);
      const candidate = selecting?.id ?? state.selectedNodeId;
      const selectedNodeId = nodes.some((node) => node.id === candidate && node.selected)
        ? candidate
        : (nodes.find((node) => node.selected)?.id ?? null);
      set({ nodes: refreshOutputPreviews(nodes, edges, currentOutputs()), edges, selectedNodeId });
    },

    onEdgesChange: (changes) => {
      const { nodes, edges } = get();
      const changed = pruneInvalidEdges(nodes, changes.applyTo(edges));
      set({ edges: changed, nodes: refreshOutputPreviews(nodes, changed, currentOutputs()) });
    },

    onConnect: (connection) => commit(connectEdge(modelOf(get()), connection, currentOutputs())),

    onReconnect: (oldEdge, connection) => commit(reconnectEdge(modelOf(get()), oldEdge, connection, currentOutputs())),

    reassignOutgoingEdges: (from, to) => {
      const { nodes, edges } = get();
      const moved = edges.map((edge) => {
        if (edge.source !== from.nodeId || edge.sourceHandle !== from.handleId) return edge;
        const proposed = { source: to.nodeId, sourceHandle: to.handleId, target: edge.target, targetHandle: edge.targetHandle };
        const resolved = resolveConnection(nodes, edges, proposed);
        if (!resolved || resolved.target !== edge.target || resolved.targetHandle !== edge.targetHandle) return edge;
        return { ...edge, source: resolved.source, sourceHandle: resolved.sourceHandle, reconnectable: "target" as const };
      });
      set({ edges: moved, nodes: refreshOutputPreviews(nodes, moved, currentOutputs()) });
    },

    removeEdge: (edgeId) => removeEdgesWhere((edge) => edge.id === edgeId),

    removeOutgoingEdges: (port) =>
      removeEdgesWhere((edge) => edge.source === port.nodeId && edge.sourceHandle === port.handleId),

    removeSelectedElements: () => {
      const removed = removeSelectedIn(modelOf(get()), currentOutputs());
      if (!removed) return false;
      commit(removed);
      return true;
    },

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
        commit(placeCopies(modelOf(get()), nodes, source.edges, area, source.pasteCount, currentOutputs()));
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

    setNodeDirectInputAssets: (nodeId, portId, assets) => {
      const { nodes, edges } = get();
      const node = nodes.find((candidate) => candidate.id === nodeId);
      if (!node) return;
      const cleared = withoutDirectInput(node, portId);
      const placed =
        assets.length === 0
          ? cleared
          : withData(cleared, {
              directInputAssets: { ...cleared.data.directInputAssets, [portId]: assets.map((asset) => structuredClone(asset)) },
            });
      const kept = edges.filter((edge) => edge.target !== nodeId || edge.targetHandle !== portId);
      const updated = nodes.map((candidate) => (candidate.id === nodeId ? placed : candidate));
      set({ nodes: refreshOutputPreviews(updated, kept, currentOutputs()), edges: kept });
    },

    updateNodeParameter: (nodeId, key, value) =>
      updateNode(nodeId, (data) => ({ parameters: { ...(data.parameters ?? {}), [key]: value } })),

    updateNodePrompt: (nodeId, text) => get().updateNodeParameter(nodeId, "prompt", text),

    updateNodeNote: (nodeId, note) => updateNode(nodeId, () => ({ note })),

    updateNodeVariant: (nodeId, variantId) => commit(changeVariantIn(modelOf(get()), nodeId, variantId, currentOutputs())),

    updateNodeMediaSize: (nodeId, size) =>
      updateNode(nodeId, () => ({
        ...(size.height === undefined ? {} : { mediaHeight: size.height }),
        ...(size.width === undefined ? {} : { promptWidth: size.width }),
      })),

    updateNodePromptSize: (nodeId, size) =>
      updateNode(nodeId, () => ({
        ...(size.height === undefined ? {} : { promptHeight: size.height }),
        ...(size.width === undefined ? {} : { promptWidth: size.width }),
      })),

    toggleNodePromptVisibility: (nodeId) => updateNode(nodeId, (data) => ({ promptHidden: !data.promptHidden })),

    setAllNodePromptVisibility: (visible) =>
      set({ nodes: get().nodes.map((node) => withData(node, { promptHidden: !visible })) }),

    setWorkflowDefault: (key, value) => {
      const workflowDefaults = { ...get().workflowDefaults };
      if (typeof value === "string" && value !== "") workflowDefaults[key] = value;
      else delete workflowDefaults[key];
      set({ workflowDefaults });
    },

    exportWorkflowGraph: () => {
      const { nodes, edges, workflowDefaults } = get();
      return serializeWorkflowGraph(nodes, edges, undefined, workflowDefaults);
    },

    loadWorkflowGraph: (input) => {
      try {
        const parsed = parseWorkflowGraph(input);
        const nodes = parsed.nodes.map((node) => ({ ...node, selected: false }));
        const edges = pruneInvalidEdges(
          nodes,
          parsed.edges.map((edge) => ({ ...edge, selected: false })),
        );
        set({
          nodes: refreshOutputPreviews(nodes, edges, currentOutputs()),
          edges,
          selectedNodeId: nodes[0]?.id ?? null,
          workflowDefaults: parsed.defaults,
        });
        return true;
      } catch (error) {
        console.error("[Workflow] Failed to load workflow graph", error);
        return false;
      }
    },

    runNodePreview: (nodeId) => {
      const node = get().nodes.find((candidate) => candidate.id === nodeId);
      if (!node) return;
      const clock = createRunClock(Date.now(), { estimatedDurationMs: nextRunEstimateMs(node.data.run) });
      void (async () => {
        const workflowPath = await resolveActiveWorkflowPath();
        const current = get().nodes.find((candidate) => candidate.id === nodeId);
        const flow = nodeRunFlow();
        if (!workflowPath || !current || !flow.runNode) return;
        const summary = nodeRunSummary(current);
        const taskId = flow.runNode(runTarget(current, workflowPath), {
          onUpdate: (update) => applyRunUpdate(nodeId, summary, workflowPath, clock, update),
        });
        const run = clock.stamp({ progress: 0, status: "queued", taskId }, Date.now());
        flow.recordStart?.(summary, run);
        startRun(nodeId, run);
      })();
    },

    syncNodeTask: (nodeId) => {
      const node = get().nodes.find((candidate) => candidate.id === nodeId);
      const stored = node?.data.run;
      const flow = nodeRunFlow();
      if (!node || !stored?.remoteTaskId || !flow.syncNodeTask) return;
      const workflowPath = getActiveWorkflowPath();
      // A run restored from a document may have lost times the run log kept.
      const logged = stored.taskId === undefined ? undefined : flow.runLogTimes?.(stored.taskId);
      const finishedAt = stored.status === "completed" ? (stored.finishedAt ?? logged?.finishedAt) : undefined;
      const generationStartedAt = stored.generationStartedAt ?? logged?.generationStartedAt;
      const generationFinishedAt = stored.generationFinishedAt ?? logged?.generationFinishedAt;
      const clock = createRunClock(stored.startedAt ?? logged?.startedAt ?? Date.now(), {
        ...(finishedAt === undefined ? {} : { finishedAt }),
        ...(generationStartedAt === undefined ? {} : { generationStartedAt }),
        ...(generationFinishedAt === undefined ? {} : { generationFinishedAt }),
        ...(stored.estimatedDurationMs === undefined ? {} : { estimatedDurationMs: stored.estimatedDurationMs }),
      });
      const summary = nodeRunSummary(node);
      const taskId = flow.syncNodeTask(runTarget(node, workflowPath), {
        onUpdate: (update) => applyRunUpdate(nodeId, summary, workflowPath, clock, update),
      });
      if (taskId === undefined) return;
      const syncing: NodeRun = { remoteStatus: "SYNCING", remoteTaskId: stored.remoteTaskId, status: "processing", taskId };
      const now = Date.now();
      // A re-attached run shows where it was, kept clear of both ends.
      flow.recordStart?.(summary, { ...clock.stamp(syncing, now), progress: stored.progress ?? 0 });
      startRun(nodeId, { ...clock.stamp(syncing, now), progress: clampSyncProgress(stored.progress) });
    },

    runAllNodes: () => {
      void (async () => {
        const workflowPath = await resolveActiveWorkflowPath();
        if (!workflowPath || !nodeRunFlow().runNode) return;
        const runnable = get().nodes.filter(
          ({ data }) =>
            !data.missingDefinition &&
            !(data.category === "input" && data.previewReady && (data.run?.outputAssetIds?.length ?? 0) > 0),
        );
        runnable.forEach((node, index) => {
          const start = () => {
            if (getActiveWorkflowPath() === workflowPath) get().runNodePreview(node.id);
          };
          if (index === 0) start();
          else setTimeout(start, index * RUN_ALL_STAGGER_MS);
        });
      })();
    },

    clearRecoverableRunErrors: (executorKinds) => {
      const kinds = new Set(executorKinds);
      let reset = 0;
      const { nodes, edges } = get();
      const updated = nodes.map((node) => {
        const kind = executorKindOf(node.data);
        if (kind === undefined || !kinds.has(kind) || !isRecoverableRunFailure(node.data.run)) return node;
        reset += 1;
        return withData(node, { previewReady: false, run: { status: "idle" } });
      });
      if (reset > 0) set({ nodes: refreshOutputPreviews(updated, edges, currentOutputs()) });
      return reset;
    },
  };
});

/** The node the Inspector shows, or null. */
export function useSelectedNode(): GraphNode | null {
  return useWorkflowGraphStore((state) => state.nodes.find((node) => node.id === state.selectedNodeId) ?? null);
}
