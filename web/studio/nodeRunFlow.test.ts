// Node runs through the graph store with the real run flow connected: what
// a person sees on a node after pressing its run button, on fake time.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { WORKFLOW_OUTPUT_HEADER, type ProjectFileEntry } from "../bridge";
import { outputRecords, useOutputsStore } from "../outputs";
import { connectGenerationPorts } from "../generation";
import { useSettingsStore } from "../shell";
import { destinationOf, installHostMock, type HostMock, type RecordedCall } from "../test/hostMock";
import { connectNodeRunFlow, createNodeData, nodeTypeFor, useWorkflowGraphStore } from "../workflow";
import type { InactiveWorkflowUpdate } from "../workflow/runFlow";
import { type GraphEdge, type GraphNode, type NodeRun, type RunTarget, type RunUpdate, setActiveWorkflowPath, type StudioNodeData } from "../model";
import { loadChineseConversion, resolveExecutionRequest, type ExecutionRequest, type InputBinding } from "../generation/request";
import { recordClientTiming } from "../generation/remoteRunner";
import {
  BLANK_TEXT_INPUT_MESSAGE,
  NO_REMOTE_EXECUTOR_MESSAGE,
  fillTextParameters,
  runNode,
  runRequest,
  syncNodeTask,
} from "../generation/nodeRunService/nodeRunService";

const FLOW_A = "/w/A/A.zvw";
const FLOW_B = "/w/B/B.zvw";
const OUTPUTS_A = "/w/A/outputs";

const store = () => useWorkflowGraphStore.getState();
const runOf = (id: string): NodeRun | null | undefined => store().nodes.find((node) => node.id === id)?.data.run;

function node(id: string, templateType: string, data: Partial<StudioNodeData> = {}): GraphNode {
  const type = nodeTypeFor(templateType);
  if (!type) throw new Error(`no node type ${templateType}`);
  const made = createNodeData(type, { x: 0, y: 0 });
  return { ...made, id, data: { ...made.data, ...data, parameters: { ...made.data.parameters, ...data.parameters } } };
}

function edge(source: string, sourceHandle: string, target: string, targetHandle: string): GraphEdge {
  return { id: `${source}-${target}-${targetHandle}`, source, sourceHandle, target, targetHandle };
}

function loadGraph(nodes: GraphNode[], edges: GraphEdge[] = []) {
  useWorkflowGraphStore.setState({ nodes, edges, selectedNodeId: null, workflowDefaults: {} });
}

const started: { nodeId: string; at: number }[] = [];
let host: HostMock;
let disconnect: () => void = () => undefined;
const initialOutputs = useOutputsStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  started.length = 0;
  useOutputsStore.setState(initialOutputs, true);
  useSettingsStore.setState({ enableThirdPartyModels: true, enableNsfwNodes: true });
  host = installHostMock();
  host.reply("resolve_media_preview_path", (call) => call.wire?.path);
  const written = (name: string, folder: string, kind: string): ProjectFileEntry => ({
    path: `${folder}/${name}`,
    name,
    kind,
    sizeBytes: 12,
  });
  host.reply("write_workflow_output_binary_file", (call: RecordedCall) =>
    written(destinationOf(call, WORKFLOW_OUTPUT_HEADER)[1], OUTPUTS_A, "text"),
  );
  host.reply("write_workflow_asset_metadata_file", (call: RecordedCall) =>
    written(String(call.wire?.name), `${OUTPUTS_A}/.zuvi/metadata/outputs`, "document"),
  );
  setActiveWorkflowPath(FLOW_A);
  const disconnectFlow = connectNodeRunFlow({
    runNode,
    syncNodeTask,
    recordClientTiming: (ids, run, path) => void recordClientTiming(ids, run, path),
    recordStart: (summary) => started.push({ nodeId: summary.nodeId, at: Date.now() }),
  });
  const disconnectOutputs = connectGenerationPorts({ outputs: outputRecords(), settings: () => useSettingsStore.getState() });
  disconnect = () => {
    disconnectOutputs();
    disconnectFlow();
  };
});

afterEach(() => {
  disconnect();
  setActiveWorkflowPath(null);
  vi.useRealTimers();
});

describe("input nodes", () => {
  it("fails a blank Text Input after 60 ms", async () => {
    loadGraph([node("t", "text_input", { parameters: { prompt: "  " } })]);
    store().runNodePreview("t");
    await vi.advanceTimersByTimeAsync(59);
    expect(runOf("t")?.status).toBe("queued");
    await vi.advanceTimersByTimeAsync(1);
    expect(runOf("t")).toMatchObject({ status: "failed", error: BLANK_TEXT_INPUT_MESSAGE });
  });

  it("stores a Text Input's text as an output", async () => {
    loadGraph([node("t", "text_input", { parameters: { prompt: "a quiet harbour" } })]);
    store().runNodePreview("t");
    await vi.advanceTimersByTimeAsync(60);
    const run = runOf("t");
    expect(run).toMatchObject({ status: "completed", progress: 100 });
    const [id] = run?.outputAssetIds ?? [];
    expect(useOutputsStore.getState().outputs.find((output) => output.id === id)).toMatchObject({
      kind: "text",
      path: expect.stringMatching(/^\/w\/A\/outputs\/.+\.txt$/),
    });
    expect(new TextDecoder().decode(host.lastCall("write_workflow_output_binary_file").body ?? undefined)).toBe("a quiet harbour");
  });

  it("fails a Text Input whose file cannot be stored with the error's name and message, keeping its record", async () => {
    host.fail("write_workflow_output_binary_file", new TypeError("disk is read-only"));
    const made = node("t", "text_input", { parameters: { prompt: "kept text" } });
    const seen: string[] = [];
    runNode(
      { node: made, nodes: [made], edges: [], workflowPath: FLOW_A, workflowDefaults: {} },
      { onUpdate: (update) => seen.push(`${update.run.status}:${update.run.error ?? ""}`), onError: () => seen.push("onError") },
    );
    await vi.advanceTimersByTimeAsync(60);
    expect(seen.at(-1)).toMatch(/^failed:\w*Error: .*disk is read-only/);
    expect(seen).not.toContain("onError");
    expect(useOutputsStore.getState().outputs).toEqual([expect.objectContaining({ kind: "text", metadata: expect.objectContaining({ text: "kept text" }) })]);
  });

  it("ends as cancelled when the picker is dismissed, and imports the chosen file otherwise", async () => {
    loadGraph([node("i", "image_input")]);
    host.answerDialog("open", null);
    store().runNodePreview("i");
    await vi.advanceTimersByTimeAsync(0);
    expect(runOf("i")?.status).toBe("cancelled");

    host.answerDialog("open", "/home/me/cat.png");
    host.reply("import_workflow_dependency", (call) => `/w/A/inputs/${String(call.wire?.name)}`);
    store().runNodePreview("i");
    await vi.advanceTimersByTimeAsync(0);
    const run = runOf("i");
    expect(run).toMatchObject({ status: "completed", progress: 100 });
    expect(host.callsOf("import_workflow_dependency")[0]?.wire).toMatchObject({ workflowPath: FLOW_A, name: "cat.png", path: "/home/me/cat.png" });
    const record = useOutputsStore.getState().outputs.find((output) => output.id === run?.outputAssetIds?.[0]);
    expect(record).toMatchObject({ kind: "image", name: "cat.png", path: "/w/A/inputs/cat.png", meta: expect.stringContaining("local image") });
  });
});

describe("output nodes", () => {
  it("shows the text of a connected Text Input as one new text output", async () => {
    loadGraph(
      [node("t", "text_input", { parameters: { prompt: "river at dawn" } }), node("o", "text_output")],
      [edge("t", "text", "o", "text")],
    );
    store().runNodePreview("o");
    await vi.advanceTimersByTimeAsync(79);
    expect(runOf("o")?.status).toBe("queued");
    await vi.advanceTimersByTimeAsync(1);
    const run = runOf("o");
    expect(run).toMatchObject({ status: "completed", previewSourcePortId: "text" });
    expect(run?.outputAssetIds).toHaveLength(1);
    const outputs = useOutputsStore.getState().outputs;
    expect(outputs).toHaveLength(1);
    expect(outputs[0]).toMatchObject({ id: run?.outputAssetIds?.[0], kind: "text", metadata: { text: "river at dawn", localOperation: "textOutputPreview" } });
  });

  it("fails an unconnected output node with the connect message naming its kind", async () => {
    loadGraph([node("o", "text_output")]);
    store().runNodePreview("o");
    await vi.advanceTimersByTimeAsync(80);
    expect(runOf("o")).toMatchObject({ status: "failed", error: "Connect a text output before previewing." });
  });
});

describe("runs of other workflows and run-all", () => {
  it("sends updates of a run whose workflow was left to that workflow's tab and leaves the active graph alone", async () => {
    loadGraph([node("t", "text_input", { parameters: { prompt: "kept" } })]);
    const events: InactiveWorkflowUpdate[] = [];
    const disconnectTabs = connectNodeRunFlow({ updateInactiveWorkflow: (update) => events.push(update) });
    store().runNodePreview("t");
    await vi.advanceTimersByTimeAsync(10);
    const before = runOf("t");
    setActiveWorkflowPath(FLOW_B);
    await vi.advanceTimersByTimeAsync(60);
    disconnectTabs();
    expect(runOf("t")).toEqual(before);
    expect(events.map((event) => [event.path, event.nodeId, event.run.status])).toEqual([[FLOW_A, "t", "completed"]]);
  });

  it("starts every 140 ms and stops starting once the workflow changes", async () => {
    loadGraph(["a", "b", "c", "d", "e"].map((id) => node(id, "text_input", { parameters: { prompt: id } })));
    const t0 = Date.now();
    store().runAllNodes();
    await vi.advanceTimersByTimeAsync(300);
    setActiveWorkflowPath(FLOW_B);
    await vi.advanceTimersByTimeAsync(1000);
    expect(started.map(({ nodeId, at }) => [nodeId, at - t0])).toEqual([
      ["a", 0],
      ["b", 140],
      ["c", 280],
    ]);
  });
});

describe("recovery and sync", () => {
  it("resets a timed-out run once its workers are back, and keeps a plain failure", () => {
    const failed = (code: string): Partial<StudioNodeData> => ({ run: { status: "failed", errorCode: code, progress: 100, taskId: `r-${code}` }, previewReady: false });
    loadGraph([node("late", "text_to_image", failed("GENERATION_TIMEOUT")), node("bad", "text_to_image", failed("GENERATION_FAILED"))]);
    expect(store().clearRecoverableRunErrors(["zuviTask"])).toBe(1);
    expect(runOf("late")).toEqual({ status: "idle" });
    expect(runOf("bad")?.status).toBe("failed");
  });

  it("does nothing without a remote id and fails a node without a remote executor", async () => {
    const target = (data: Partial<StudioNodeData>): RunTarget => {
      const made = node("i", "image_input", data);
      return { node: made, nodes: [made], edges: [], workflowPath: FLOW_A, workflowDefaults: {} };
    };
    expect(syncNodeTask(target({ run: { status: "failed" } }), { onUpdate: () => undefined })).toBeUndefined();

    loadGraph([node("i", "image_input", { run: { status: "failed", remoteTaskId: "task-7", progress: 100, taskId: "old" } })]);
    store().syncNodeTask("i");
    expect(runOf("i")).toMatchObject({ status: "processing", remoteStatus: "SYNCING" });
    await vi.advanceTimersByTimeAsync(0);
    expect(runOf("i")).toMatchObject({ status: "failed", error: NO_REMOTE_EXECUTOR_MESSAGE, remoteTaskId: "task-7" });
  });
});

describe("report sequences", () => {
  // Loaded before the fake clock runs: the runner's own load is real I/O the clock cannot advance.
  beforeAll(() => loadChineseConversion());

  async function reports(request: ExecutionRequest, target: RunTarget, ms: number) {
    const seen: RunUpdate[] = [];
    void runRequest({ callbacks: { onUpdate: (update) => seen.push(update) }, request, target, taskId: "node-run-x" });
    await vi.advanceTimersByTimeAsync(ms);
    return seen.map(({ run }) => [run.status, run.progress]);
  }

  it("has the placeholder runner report queued 4, queued 5, processing 45 and completed 100", async () => {
    const made = node("g", "text_to_image", { parameters: { prompt: "a fox" } });
    const target: RunTarget = { node: made, nodes: [made], edges: [], workflowPath: FLOW_A, workflowDefaults: {} };
    const request: ExecutionRequest = { ...resolveExecutionRequest(made, [made], []), executor: { kind: "none" } };
    expect(await reports(request, target, 120 + 620)).toEqual([
      ["queued", 4],
      ["queued", 5],
      ["processing", 45],
      ["completed", 100],
    ]);
    expect(useOutputsStore.getState().outputs[0]).toMatchObject({ kind: "image", meta: "Text to Image / mock metadata" });
  });

  it("has the local text runner report queued 4, queued 8, processing 55 and completed 100 with the converted text", async () => {
    const made = node("c", "chinese_variant_convert", { parameters: { prompt: "汉字" } });
    const target: RunTarget = { node: made, nodes: [made], edges: [], workflowPath: FLOW_A, workflowDefaults: {} };
    expect(await reports(resolveExecutionRequest(made, [made], []), target, 40 + 90)).toEqual([
      ["queued", 4],
      ["queued", 8],
      ["processing", 55],
      ["completed", 100],
    ]);
    expect(useOutputsStore.getState().outputs[0]?.metadata).toMatchObject({ outputText: "漢字", inputText: "汉字", localOperation: "chineseVariantConversion" });
  });
});

describe("fillTextParameters", () => {
  it("puts the later of two text bindings on one parameter", () => {
    const made = node("g", "text_to_image", { parameters: { prompt: "typed" } });
    const base = resolveExecutionRequest(made, [made], []);
    const binding = (sourceNodeId: string, prompt: string): InputBinding => ({
      inputSource: "edge",
      kind: "text",
      targetPortId: "prompt",
      targetHandleId: "prompt",
      sourceNodeId,
      sourceNodeTitle: sourceNodeId,
      sourcePortId: "text",
      sourceDefinitionId: "zuvi.text.input",
      sourceParameters: { prompt },
      sourceOutputAssetIds: [],
    });
    const filled = fillTextParameters({ ...base, inputBindings: [binding("one", "first"), binding("two", "second"), binding("three", "   ")] });
    expect(filled.parameters.prompt).toBe("second");
  });
});

describe("runNode", () => {
  it("answers a task id and reports a request that cannot be built on the next turn", async () => {
    const broken = { ...node("x", "text_input"), data: { ...node("x", "text_input").data, definitionId: "zuvi.nothing" } };
    const seen: RunUpdate[] = [];
    const taskId = runNode({ node: broken, nodes: [broken], edges: [], workflowPath: FLOW_A, workflowDefaults: {} }, { onUpdate: (u) => seen.push(u) });
    expect(taskId).toMatch(/^node-run-/);
    expect(seen).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(seen.map(({ run }) => run)).toEqual([{ error: "Missing node definition: zuvi.nothing", progress: 100, status: "failed", taskId }]);
  });
});
