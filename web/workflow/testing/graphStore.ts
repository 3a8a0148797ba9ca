// Shared set-up of the graph store's tests: a fresh store in workflow A with
// the real output records and timeline connected, small node fixtures, and a
// run flow that starts nothing itself and remembers what it was asked.

import { afterEach, beforeEach, vi } from "vitest";

import { type GraphEdge, type GraphNode, type OutputAsset, setActiveWorkflowPath, setActiveWorkflowPathProvider, type StudioNodeData } from "../../model";
import { useOutputsStore } from "../../outputs";
import { clearNodeClipboard, useWorkflowGraphStore } from "../graphStore";
import { connectNodeRunFlow, type RunCallbacks, type RunTarget } from "../runFlow";
import { connectWorkflowCollaboratorsPerTest } from "./collaborators";

export const FLOW_A = "/w/A/A.zvw";
export const FLOW_B = "/w/B/B.zvw";

export const store = () => useWorkflowGraphStore.getState();
export const nodeById = (id: string) => store().nodes.find((node) => node.id === id) as GraphNode;

export const finished = (id: string, ...outputIds: string[]): Partial<StudioNodeData> => ({
  previewReady: true,
  run: { status: "completed", progress: 100, taskId: `node-run-${id}`, outputAssetIds: outputIds },
});

export function loadGraph(nodes: GraphNode[], edges: GraphEdge[] = [], selectedNodeId: string | null = null) {
  useWorkflowGraphStore.setState({ nodes, edges, selectedNodeId, workflowDefaults: {} });
}

export const image = (id: string): OutputAsset => ({ id, kind: "image", name: `${id}.png`, path: `/w/A/outputs/${id}.png` });

export interface StartedRun {
  nodeId: string;
  at: number;
  target: RunTarget;
  callbacks: RunCallbacks;
  taskId: string;
}

export type RecordingFlow = ReturnType<typeof recordingFlow>;

/** A run flow that starts nothing itself and remembers what it was asked. */
export function recordingFlow() {
  const started: StartedRun[] = [];
  const log: [string, string, unknown][] = [];
  let count = 0;
  const remember = (target: RunTarget, callbacks: RunCallbacks) => {
    count += 1;
    const taskId = `node-run-${count}`;
    started.push({ nodeId: target.node.id, at: Date.now(), target, callbacks, taskId });
    return taskId;
  };
  const disconnect = connectNodeRunFlow({
    runNode: remember,
    syncNodeTask: remember,
    recordStart: (summary, run) => log.push(["start", summary.nodeId, run]),
    recordUpdate: (summary, update) => log.push(["update", summary.nodeId, update.run]),
    recordClientTiming: () => undefined,
  });
  return { started, log, disconnect };
}

/** Each test of the file starts from an empty graph of workflow A, with no outputs and an empty clipboard. */
export function freshGraphStorePerTest(): void {
  connectWorkflowCollaboratorsPerTest();
  beforeEach(() => {
    loadGraph([]);
    clearNodeClipboard();
    useOutputsStore.setState({ outputs: [], selectedOutput: null, selectedOutputId: null });
    setActiveWorkflowPathProvider(null);
    setActiveWorkflowPath(FLOW_A);
  });
  afterEach(() => {
    setActiveWorkflowPath(null);
    vi.useRealTimers();
  });
}
