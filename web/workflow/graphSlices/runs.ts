// Runs as the graph store starts and follows them: a node's run and its
// re-attachment to a remote task, a run of every node, the updates laid onto
// the node (or handed to the tab of a workflow left since), and the failures
// a returning service undoes.

import {
  getNodeDefinition,
  getNodeVariant,
  isRecoverableRunFailure,
  mergeRunUpdate,
  nodeRunSummary,
  type NodeRunSummary,
} from "../../generation";
import {
  createRunClock,
  getActiveWorkflowPath,
  type GraphNode,
  nextRunEstimateMs,
  type NodeRun,
  resolveActiveWorkflowPath,
  type RunClock,
  type RunUpdate,
  type StudioNodeData,
} from "../../model";
import { refreshOutputPreviews, withData } from "../graphEdits";
import { nodeTypeFor } from "../nodeTypes";
import { nodeRunFlow, type RunLogTimes, runsInInactiveWorkflow, type RunTarget } from "../runFlow";
import { currentOutputs, type GraphSlice, type RunActions } from "./state";

export const RUN_ALL_STAGGER_MS = 140;
const SYNC_PROGRESS_MIN = 8;
const SYNC_PROGRESS_MAX = 95;
const SYNC_PROGRESS_DEFAULT = 18;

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

/** The clock of a run re-attached to its remote task, from the times its record kept or the run log did. */
function reattachedClock(stored: NodeRun, logged: RunLogTimes | undefined): RunClock {
  const finishedAt = stored.status === "completed" ? (stored.finishedAt ?? logged?.finishedAt) : undefined;
  const generationStartedAt = stored.generationStartedAt ?? logged?.generationStartedAt;
  const generationFinishedAt = stored.generationFinishedAt ?? logged?.generationFinishedAt;
  return createRunClock(stored.startedAt ?? logged?.startedAt ?? Date.now(), {
    ...(finishedAt === undefined ? {} : { finishedAt }),
    ...(generationStartedAt === undefined ? {} : { generationStartedAt }),
    ...(generationFinishedAt === undefined ? {} : { generationFinishedAt }),
    ...(stored.estimatedDurationMs === undefined ? {} : { estimatedDurationMs: stored.estimatedDurationMs }),
  });
}

export const runsSlice: GraphSlice<RunActions> = (set, get) => {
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
      const clock = reattachedClock(stored, logged);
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
};
