// Runs as the graph store starts and follows them through a recording run flow.

import { afterEach, describe, expect, it, vi } from "vitest";

import { type GraphNode, type RunUpdate, setActiveWorkflowPath, setActiveWorkflowPathProvider } from "../../model";
import { connectNodeRunFlow, type InactiveWorkflowUpdate, runsInInactiveWorkflow } from "../runFlow";
import { graphNode } from "../testing/graph";
import {
  finished,
  FLOW_A,
  FLOW_B,
  freshGraphStorePerTest,
  loadGraph,
  nodeById,
  type RecordingFlow,
  recordingFlow,
  type StartedRun,
  store,
} from "../testing/graphStore";

freshGraphStorePerTest();

let flow: RecordingFlow | null = null;

afterEach(() => {
  flow?.disconnect();
  flow = null;
});

describe("runs", () => {
  it("starts nothing without a run flow", async () => {
    loadGraph([graphNode("a", "text_input")]);
    const before = store();
    store().runNodePreview("a");
    store().runAllNodes();
    store().syncNodeTask("a");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store()).toBe(before);
  });

  it("starts every runnable node 140 ms after the last once the storage path is known, while it stays the same", async () => {
    vi.useFakeTimers();
    flow = recordingFlow();
    let known: (path: string) => void = () => undefined;
    const draft = new Promise<string>((resolve) => (known = resolve));
    setActiveWorkflowPathProvider(() => draft);
    const nodes = ["n1", "n2", "n3", "n4"].map((id) => graphNode(id, "text_input"));
    const showing = graphNode("shown", "image_input", finished("shown", "out-s"));
    const missing = { ...graphNode("gone", "text_input"), data: { ...graphNode("gone", "text_input").data, missingDefinition: true } };
    loadGraph([nodes[0] as GraphNode, showing, missing, ...nodes.slice(1)]);

    store().runAllNodes();
    await vi.advanceTimersByTimeAsync(300);
    expect(flow.started).toEqual([]);
    const pathKnownAt = Date.now();
    known(FLOW_A);
    await vi.advanceTimersByTimeAsync(1000);
    expect(flow.started.map((run) => [run.nodeId, run.at - pathKnownAt])).toEqual([
      ["n1", 0],
      ["n2", 140],
      ["n3", 280],
      ["n4", 420],
    ]);
    expect(flow.started[0]?.target).toMatchObject({ workflowPath: FLOW_A, workflowDefaults: {} });
  });

  it("starts none of the later nodes once another workflow is active", async () => {
    vi.useFakeTimers();
    flow = recordingFlow();
    loadGraph(["n1", "n2", "n3", "n4"].map((id) => graphNode(id, "text_input")));
    store().runAllNodes();
    await vi.advanceTimersByTimeAsync(200);
    setActiveWorkflowPath(FLOW_B);
    await vi.advanceTimersByTimeAsync(1000);
    expect(flow.started.map((run) => run.nodeId)).toEqual(["n1", "n2"]);
  });

  it("applies an update only to the node whose run has its task id", async () => {
    flow = recordingFlow();
    loadGraph([graphNode("a", "text_input")]);
    store().runNodePreview("a");
    await vi.waitFor(() => expect(nodeById("a").data.run.taskId).toBe("node-run-1"));
    const { callbacks } = flow.started[0] as StartedRun;
    const before = nodeById("a");
    callbacks.onUpdate({ previewReady: true, run: { taskId: "node-run-0", status: "completed", outputAssetIds: ["stale"] } });
    expect(nodeById("a")).toBe(before);

    callbacks.onUpdate({ previewReady: true, run: { taskId: "node-run-1", status: "completed", outputAssetIds: ["fresh"] } });
    expect(nodeById("a").data).toMatchObject({ previewReady: true, run: { status: "completed", progress: 100, outputAssetIds: ["fresh"] } });
    expect(flow.log.map(([kind, nodeId]) => [kind, nodeId])).toEqual([
      ["start", "a"],
      ["update", "a"],
      ["update", "a"],
    ]);
  });

  it.each<[string, string | null | undefined, boolean]>([
    ["the active workflow", FLOW_A, false],
    ["no path", null, false],
    ["an empty path", "", false],
    ["another workflow", FLOW_B, true],
  ])("counts a run of %s as another tab's: %s", (_case, path, inactive) => {
    expect(runsInInactiveWorkflow(path)).toBe(inactive);
  });

  it("hands the updates of a run whose workflow is no longer active to its tab", async () => {
    flow = recordingFlow();
    const heard: InactiveWorkflowUpdate[] = [];
    const disconnectTabs = connectNodeRunFlow({ updateInactiveWorkflow: (update) => heard.push(update) });
    try {
      loadGraph([graphNode("a", "text_input")]);
      store().runNodePreview("a");
      await vi.waitFor(() => expect(flow?.started).toHaveLength(1));
      setActiveWorkflowPath(FLOW_B);
      const before = store();
      const update: RunUpdate = { run: { taskId: "node-run-1", status: "completed", outputAssetIds: ["o"] } };
      flow.started[0]?.callbacks.onUpdate(update);
      expect(store()).toBe(before);
      expect(heard).toEqual([{ path: FLOW_A, nodeId: "a", run: expect.objectContaining({ taskId: "node-run-1", progress: 100 }) }]);
    } finally {
      disconnectTabs();
    }
  });

  it.each<[number | undefined, number]>([
    [3, 8],
    [99, 95],
    [undefined, 18],
    [40, 40],
  ])("re-attaches a run at progress %s showing %d", (progress, shown) => {
    flow = recordingFlow();
    const run = { status: "processing" as const, taskId: "node-run-old", remoteTaskId: "remote-7", ...(progress === undefined ? {} : { progress }) };
    loadGraph([graphNode("a", "veo3_generate_video", { run, previewReady: true })]);
    store().syncNodeTask("a");
    expect(nodeById("a").data).toMatchObject({
      previewReady: false,
      run: { progress: shown, remoteStatus: "SYNCING", remoteTaskId: "remote-7", status: "processing", taskId: "node-run-1" },
    });
    expect(flow.log[0]).toEqual(["start", "a", expect.objectContaining({ progress: progress ?? 0, taskId: "node-run-1" })]);
  });

  it("re-attaches a run with the times the run log kept where its record has none", () => {
    flow = recordingFlow();
    const logged = {
      startedAt: "2026-01-02T03:04:05.000Z",
      generationStartedAt: "2026-01-02T03:04:09.000Z",
      finishedAt: "2026-01-02T03:05:00.000Z",
    };
    const disconnectLog = connectNodeRunFlow({ runLogTimes: (taskId) => (taskId === "node-run-old" ? logged : undefined) });
    try {
      const run = { status: "processing" as const, taskId: "node-run-old", remoteTaskId: "remote-7", generationStartedAt: "2026-01-02T03:04:07.000Z" };
      loadGraph([graphNode("a", "veo3_generate_video", { run })]);
      store().syncNodeTask("a");
      // The record's own time wins; a finish time belongs only to a completed run.
      expect(nodeById("a").data.run).toMatchObject({ startedAt: logged.startedAt, generationStartedAt: run.generationStartedAt });
      expect(nodeById("a").data.run.finishedAt).toBeUndefined();
    } finally {
      disconnectLog();
    }
  });

  it("re-attaches nothing without a remote task", () => {
    flow = recordingFlow();
    loadGraph([graphNode("a", "veo3_generate_video", { run: { status: "processing", taskId: "t" } })]);
    store().syncNodeTask("a");
    expect(flow.started).toEqual([]);
  });

  it("resets only failures a returning service can undo, for the executors it serves", () => {
    const failed = (errorCode: string) => ({ run: { status: "failed" as const, errorCode, taskId: "t" } });
    loadGraph([
      graphNode("timeout", "qwen_image_2_1", failed("GENERATION_TIMEOUT")),
      graphNode("broken", "qwen_image_2_1", failed("GENERATION_FAILED")),
      graphNode("provider", "veo3_generate_video", failed("PROVIDER_TIMEOUT")),
    ]);
    expect(store().clearRecoverableRunErrors(["zuviTask"])).toBe(1);
    expect(store().nodes.map((node) => node.data.run.status)).toEqual(["idle", "failed", "failed"]);
    expect(store().clearRecoverableRunErrors(["externalVideo"])).toBe(1);
  });
});
