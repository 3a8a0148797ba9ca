import { EdgeChangeset, NodeChangeset } from "@xyflow/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  type GraphEdge,
  type GraphNode,
  type OutputAsset,
  type RunUpdate,
  setActiveWorkflowPath,
  setActiveWorkflowPathProvider,
  type StudioNodeData,
} from "../model";
import { useOutputsStore } from "../outputs";
import { STATUS_MESSAGE_EVENT } from "../shell";
import { installHostMock, MOCK_ASSET_ORIGIN, uninstallHostMock, type HostMock } from "../test/hostMock";
import { clearNodeClipboard, useWorkflowGraphStore } from "./graphStore";
import { connectNodeRunFlow, type InactiveWorkflowUpdate, type RunCallbacks, type RunTarget, runsInInactiveWorkflow } from "./runFlow";
import { graphEdge, graphNode } from "./testing/graph";
import { connectWorkflowCollaboratorsPerTest } from "./testing/collaborators";

connectWorkflowCollaboratorsPerTest();


const FLOW_A = "/w/A/A.zvw";
const FLOW_B = "/w/B/B.zvw";

const store = () => useWorkflowGraphStore.getState();
const nodeById = (id: string) => store().nodes.find((node) => node.id === id) as GraphNode;

const finished = (id: string, ...outputIds: string[]): Partial<StudioNodeData> => ({
  previewReady: true,
  run: { status: "completed", progress: 100, taskId: `node-run-${id}`, outputAssetIds: outputIds },
});

function loadGraph(nodes: GraphNode[], edges: GraphEdge[] = [], selectedNodeId: string | null = null) {
  useWorkflowGraphStore.setState({ nodes, edges, selectedNodeId, workflowDefaults: {} });
}

const image = (id: string): OutputAsset => ({ id, kind: "image", name: `${id}.png`, path: `/w/A/outputs/${id}.png` });

interface StartedRun {
  nodeId: string;
  at: number;
  target: RunTarget;
  callbacks: RunCallbacks;
  taskId: string;
}

/** A run flow that starts nothing itself and remembers what it was asked. */
function recordingFlow() {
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

let flow: ReturnType<typeof recordingFlow> | null = null;

beforeEach(() => {
  loadGraph([]);
  clearNodeClipboard();
  useOutputsStore.setState({ outputs: [], selectedOutput: null, selectedOutputId: null });
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(FLOW_A);
});

afterEach(() => {
  flow?.disconnect();
  flow = null;
  setActiveWorkflowPath(null);
  vi.useRealTimers();
});

describe("wiring", () => {
  it("replaces the wire that fed an input, and the media placed on it", () => {
    const direct = { ...image("d"), path: "/w/A/inputs/d.png" };
    loadGraph([
      graphNode("a", "image_input", finished("a", "out-a")),
      graphNode("b", "image_input", finished("b", "out-b")),
      graphNode("out", "image_output"),
      graphNode("gen", "qwen_image_2_1", { directInputAssets: { sourceImages: [direct], "sourceImages.2": [direct] } }),
    ]);
    store().onConnect({ source: "a", sourceHandle: "image", target: "out", targetHandle: "image" });
    store().onConnect({ source: "b", sourceHandle: "image", target: "out", targetHandle: "image" });
    store().onConnect({ source: "a", sourceHandle: "image", target: "gen", targetHandle: "sourceImages" });
    expect(store().edges.map((edge) => [edge.source, edge.target, edge.targetHandle])).toEqual([
      ["b", "out", "image"],
      ["a", "gen", "sourceImages"],
    ]);
    expect(nodeById("gen").data.directInputAssets).toEqual({ "sourceImages.2": [direct] });
    expect(nodeById("out").data.run).toMatchObject({ outputAssetIds: ["out-b"], status: "completed" });
  });

  it("refuses a wire the rules refuse, and moves a wire's end only where it may go", () => {
    loadGraph([graphNode("a", "image_input", finished("a", "x")), graphNode("v", "video_output"), graphNode("o1", "image_output"), graphNode("o2", "image_output")]);
    const before = store();
    store().onConnect({ source: "a", sourceHandle: "image", target: "v", targetHandle: "video" });
    expect(store()).toBe(before);
    store().onConnect({ source: "a", sourceHandle: "image", target: "o1", targetHandle: "image" });
    const [wire] = store().edges as [GraphEdge];
    store().onReconnect(wire, { source: "a", sourceHandle: "image", target: "v", targetHandle: "video" });
    expect(store().edges).toEqual([wire]);
    store().onReconnect(wire, { source: "a", sourceHandle: "image", target: "o2", targetHandle: "image" });
    expect(store().edges).toEqual([{ ...wire, target: "o2" }]);
    expect([nodeById("o1").data.previewReady, nodeById("o2").data.previewReady]).toEqual([false, true]);
  });

  it("refuses a wire from a node's output to its own input, however it is drawn or moved", () => {
    loadGraph([graphNode("a", "image_input", finished("a", "x")), graphNode("gen", "qwen_image_2_1")]);
    const before = store();
    store().onConnect({ source: "gen", sourceHandle: "image", target: "gen", targetHandle: "sourceImages" });
    store().onConnect({ source: "gen", sourceHandle: "sourceImages", target: "gen", targetHandle: "image" });
    expect(store()).toBe(before);

    store().onConnect({ source: "a", sourceHandle: "image", target: "gen", targetHandle: "sourceImages" });
    const [wire] = store().edges as [GraphEdge];
    store().onReconnect(wire, { source: "gen", sourceHandle: "image", target: "gen", targetHandle: "sourceImages" });
    // Dragging the wires of one output onto another output: the node's own output may not take its input's wire.
    store().reassignOutgoingEdges({ nodeId: "a", handleId: "image" }, { nodeId: "gen", handleId: "image" });
    expect(store().edges.map((edge) => [edge.source, edge.sourceHandle, edge.target, edge.targetHandle])).toEqual([
      ["a", "image", "gen", "sourceImages"],
    ]);
  });

  it("leaves an output node idle once its only wire goes, and on its last result while its source runs again", async () => {
    flow = recordingFlow();
    loadGraph([graphNode("src", "image_input", finished("src", "out-1")), graphNode("out", "image_output")]);
    store().onConnect({ source: "src", sourceHandle: "image", target: "out", targetHandle: "image" });
    const edgeId = store().edges[0]?.id;
    const preview = nodeById("out").data.run;
    expect(preview).toEqual({
      outputAssetIds: ["out-1"],
      previewSourcePortId: "image",
      progress: 100,
      status: "completed",
      taskId: `preview-output-out-${edgeId}`,
    });

    store().runNodePreview("src");
    await vi.waitFor(() => expect(nodeById("src").data.run.status).toBe("queued"));
    expect(nodeById("out").data).toMatchObject({ previewReady: true, run: preview });

    store().removeEdge(edgeId as string);
    expect(nodeById("out").data).toMatchObject({ previewReady: false, run: { status: "idle" } });
  });
});

describe("selection and removal", () => {
  it("removes only a selected edge and keeps the node the Inspector shows", () => {
    loadGraph(
      [graphNode("a", "image_input"), graphNode("out", "image_output")],
      [{ ...graphEdge("e", "a", "image", "out", "image"), selected: true }],
      "a",
    );
    expect(store().removeSelectedElements()).toBe(true);
    expect([store().edges, store().nodes.length, store().selectedNodeId]).toEqual([[], 2, "a"]);
    expect(store().removeSelectedElements()).toBe(false);
  });

  it("removes selected nodes with their wires and hands the Inspector to the first node left", () => {
    loadGraph(
      [graphNode("a", "image_input"), { ...graphNode("b", "image_input"), selected: true }, graphNode("out", "image_output")],
      [graphEdge("e", "b", "image", "out", "image")],
      "b",
    );
    store().removeSelectedElements();
    expect([store().nodes.map((node) => node.id), store().edges, store().selectedNodeId]).toEqual([["a", "out"], [], "a"]);
  });

  it("follows the canvas's changes and the first node they select", () => {
    loadGraph([graphNode("a", "image_input"), graphNode("b", "image_input")], [], "a");
    store().onNodesChange(
      new NodeChangeset<GraphNode>([
        { id: "b", type: "select", selected: true },
        { id: "a", type: "position", position: { x: 40, y: 50 } },
      ]),
    );
    expect([store().selectedNodeId, nodeById("a").position]).toEqual(["b", { x: 40, y: 50 }]);
    store().onNodesChange(new NodeChangeset<GraphNode>([{ id: "b", type: "remove" }]));
    expect(store().selectedNodeId).toBeNull();
  });

  it("drops edges the canvas changed into invalid ones", () => {
    loadGraph([graphNode("a", "image_input", finished("a", "x")), graphNode("out", "image_output")], [graphEdge("e", "a", "image", "out", "image")]);
    store().onEdgesChange(new EdgeChangeset<GraphEdge>([{ id: "e", type: "replace", item: graphEdge("e", "out", "image", "a", "image") }]));
    expect(store().edges).toEqual([]);
  });

  it("selects additively from a base selection", () => {
    loadGraph([graphNode("a", "image_input"), graphNode("b", "image_input"), graphNode("c", "image_input")]);
    store().selectNode("b", true, ["a"]);
    expect([store().nodes.map((node) => Boolean(node.selected)), store().selectedNodeId]).toEqual([[true, true, false], "b"]);
    store().selectNode("a", true);
    expect([store().nodes.map((node) => Boolean(node.selected)), store().selectedNodeId]).toEqual([[false, true, false], "b"]);
  });
});

describe("editing nodes", () => {
  it("keeps a node's values on a variant change, fills missing ones and drops wires into ports it no longer uses", () => {
    const generate = graphNode("gen", "veo3_generate_video");
    const parameters: Record<string, unknown> = { ...generate.data.parameters, duration: "4" };
    delete parameters.enable_gif;
    loadGraph(
      [graphNode("img", "image_input", finished("img", "x")), graphNode("txt", "text_input"), { ...generate, data: { ...generate.data, parameters } }],
      [graphEdge("e1", "img", "image", "gen", "referenceImages"), graphEdge("e2", "txt", "text", "gen", "prompt")],
    );
    store().updateNodeVariant("gen", "veo3.1.lite.generate");
    expect(nodeById("gen").data).toMatchObject({
      variantId: "veo3.1.lite.generate",
      parameters: { duration: "4", enable_gif: false, resolution: "720p", official_fallback: true },
    });
    expect(store().edges.map((edge) => edge.id)).toEqual(["e2"]);

    const unchanged = store();
    store().updateNodeVariant("gen", "no.such.variant");
    store().updateNodePrompt("gone", "text");
    expect(store()).toBe(unchanged);
  });

  it("makes an input node of an existing output, with a text output's text as its prompt", () => {
    loadGraph([{ ...graphNode("a", "image_input"), selected: true }], [], "a");
    const caption: OutputAsset = { id: "t1", kind: "text", name: "caption.txt", metadata: { transcript: "a quiet harbour" } };
    expect(store().addInputNodeFromOutput(caption, { x: 10, y: 20 })).toBe(true);
    const made = store().nodes[1] as GraphNode;
    expect(made).toMatchObject({ position: { x: 10, y: 20 }, selected: true });
    expect(made.data).toMatchObject({
      templateType: "text_input",
      parameters: { prompt: "a quiet harbour" },
      inputSource: "outputAsset",
      note: "caption.txt",
      previewReady: true,
      run: { outputAssetIds: ["t1"], progress: 100, status: "completed" },
    });
    expect(made.data.run.taskId).toMatch(/^output-drop-t1-[0-9a-z]+$/);
    expect([nodeById("a").selected, store().selectedNodeId]).toEqual([false, made.id]);
    expect(store().addInputNodeFromOutput({ id: "x", kind: "document" as never, name: "x.pdf" })).toBe(false);
  });

  it("keeps the graph when what it is asked to load is no graph", () => {
    loadGraph([graphNode("a", "image_input")]);
    const before = store();
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(store().loadWorkflowGraph("not a graph")).toBe(false);
    expect(store()).toBe(before);
    expect(logged).toHaveBeenCalledWith("[Workflow] Failed to load workflow graph", expect.any(Error));
  });

  it("loads a graph deselected, its invalid wires dropped, and gives it back", () => {
    const nodes = [graphNode("a", "image_input"), graphNode("out", "image_output")];
    const graph = {
      schemaVersion: "1.0",
      defaults: { resolution: "1080p" },
      nodes: nodes.map((node) => ({ definitionId: node.data.definitionId, definitionVersion: "1.0.0", id: node.id, parameters: {}, position: { x: 0, y: 0 }, run: { status: "idle" }, ui: {}, variantId: "default" })),
      edges: [
        { id: "ok", sourceNodeId: "a", sourcePortId: "image", targetNodeId: "out", targetPortId: "image" },
        { id: "bad", sourceNodeId: "out", sourcePortId: "image", targetNodeId: "a", targetPortId: "image" },
      ],
    };
    expect(store().loadWorkflowGraph(JSON.stringify(graph))).toBe(true);
    expect([store().edges.map((edge) => edge.id), store().selectedNodeId, store().workflowDefaults]).toEqual([["ok"], "a", { resolution: "1080p" }]);
    expect(store().exportWorkflowGraph()).toMatchObject({ defaults: { resolution: "1080p" }, edges: [{ id: "ok" }], schemaVersion: "1.0" });
  });
});

describe("the node clipboard", () => {
  const wide = { x: 0, y: 0, width: 1000, height: 800 };

  it("pastes each copy 24 further, back at the start after six", () => {
    loadGraph([{ ...graphNode("a", "image_input", {}, { x: 100, y: 100 }), selected: true }]);
    expect(store().copySelectedNodes()).toBe(true);
    const placed: { x: number; y: number }[] = [];
    for (let paste = 0; paste < 7; paste += 1) {
      expect(store().pasteCopiedNodes(wide)).toBe(true);
      placed.push((store().nodes.at(-1) as GraphNode).position);
    }
    expect(placed.map(({ x, y }) => [x - 500, y - 400])).toEqual([[0, 0], [24, 24], [48, 48], [72, 72], [96, 96], [120, 120], [0, 0]]);
    expect(store().nodes.filter((node) => node.selected)).toHaveLength(1);
    expect(new Set(store().nodes.map((node) => node.id)).size).toBe(8);
  });

  it("pastes a wired pair with its own wire and its outputs, runs that did not finish reset", () => {
    loadGraph(
      [
        { ...graphNode("a", "image_input", finished("a", "out-a"), { x: 0, y: 0 }), selected: true, measured: { width: 200, height: 100 } },
        { ...graphNode("g", "qwen_image_2_1", { run: { status: "processing", taskId: "t" } }, { x: 300, y: 0 }), selected: true },
        graphNode("left", "image_output"),
      ],
      [graphEdge("e", "a", "image", "g", "sourceImages"), graphEdge("e2", "a", "image", "left", "image")],
    );
    store().copySelectedNodes();
    store().pasteCopiedNodes(wide);
    const [pastedA, pastedG] = store().nodes.slice(3) as [GraphNode, GraphNode];
    expect(pastedA.data.run).toEqual({ status: "completed", progress: 100, outputAssetIds: ["out-a"] });
    expect(pastedG.data.run).toEqual({ status: "idle" });
    expect(store().edges.slice(2)).toEqual([
      expect.objectContaining({ source: pastedA.id, target: pastedG.id, targetHandle: "sourceImages", selected: false }),
    ]);
    expect(store().selectedNodeId).toBe(pastedA.id);
  });

  it("refuses an area without room and changes nothing", () => {
    loadGraph([{ ...graphNode("a", "image_input"), selected: true }]);
    store().copySelectedNodes();
    const before = store();
    expect(store().pasteCopiedNodes({ x: 0, y: 0, width: 0, height: 800 })).toBe(false);
    expect(store().pasteCopiedNodes({ x: Number.NaN, y: 0, width: 100, height: 800 })).toBe(false);
    expect(store()).toBe(before);
  });

  it("says which output it cannot bring into another workflow, and pastes nothing", async () => {
    const messages: string[] = [];
    const listener = (event: Event) => messages.push((event as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener(STATUS_MESSAGE_EVENT, listener);
    try {
      loadGraph([{ ...graphNode("a", "image_input", finished("a", "gone")), selected: true }]);
      store().copySelectedNodes();
      setActiveWorkflowPath(FLOW_B);
      loadGraph([]);
      const before = store();
      expect(store().pasteCopiedNodes(wide)).toBe(true);
      await vi.waitFor(() => expect(messages).toEqual(["Error: Clipboard media is unavailable: gone"]));
      expect(store()).toBe(before);
      expect(useOutputsStore.getState().outputs).toEqual([]);
    } finally {
      window.removeEventListener(STATUS_MESSAGE_EVENT, listener);
    }
  });
});

describe("pasting into another workflow", () => {
  const wide = { x: 0, y: 0, width: 1000, height: 800 };
  const INPUTS_B = "/w/B/inputs";
  const messages: string[] = [];
  const listener = (event: Event) => messages.push((event as CustomEvent<{ message: string }>).detail.message);
  let imported: [string, string][] = [];
  let host: HostMock;

  beforeEach(() => {
    messages.length = 0;
    imported = [];
    window.addEventListener(STATUS_MESSAGE_EVENT, listener);
    host = installHostMock();
    host.reply("resolve_media_preview_path", (call) => call.wire?.path);
    host.reply("read_project_output_metadata_for_media", null);
    host.reply("import_workflow_dependency", (call) => {
      const [source, name] = [String(call.wire?.path), String(call.wire?.name)];
      imported.push([source, name]);
      return `${INPUTS_B}/${name}`;
    });
  });

  afterEach(() => {
    window.removeEventListener(STATUS_MESSAGE_EVENT, listener);
    uninstallHostMock();
  });

  /** Copies a finished input node and a node holding the same medium as a direct input, in workflow A. */
  function copyFromA(): void {
    const out = image("out-a");
    useOutputsStore.setState({ outputs: [out] });
    loadGraph([
      { ...graphNode("a", "image_input", finished("a", "out-a")), selected: true },
      { ...graphNode("g", "qwen_image_2_1", { directInputAssets: { sourceImages: [out] } }), selected: true },
    ]);
    expect(store().copySelectedNodes()).toBe(true);
  }

  it("copies the media once, points the pasted nodes at the copies and adds them to the outputs", async () => {
    copyFromA();
    setActiveWorkflowPath(FLOW_B);
    loadGraph([]);
    useOutputsStore.setState({ outputs: [] });
    expect(store().pasteCopiedNodes(wide)).toBe(true);
    await vi.waitFor(() => expect(store().nodes).toHaveLength(2));
    expect(imported).toEqual([["/w/A/outputs/out-a.png", "out-a.png"]]);
    const [copy] = useOutputsStore.getState().outputs;
    expect(copy).toMatchObject({ path: `${INPUTS_B}/out-a.png`, url: `${MOCK_ASSET_ORIGIN}/${encodeURIComponent(`${INPUTS_B}/out-a.png`)}` });
    expect(copy?.id).not.toBe("out-a");
    const [pastedA, pastedG] = store().nodes as [GraphNode, GraphNode];
    expect(pastedA.data.run?.outputAssetIds).toEqual([copy?.id]);
    expect(pastedG.data.directInputAssets?.sourceImages?.map((asset) => [asset.id, asset.path])).toEqual([
      [copy?.id, `${INPUTS_B}/out-a.png`],
    ]);
    expect(messages).toEqual([]);
  });

  it("shows a failed copy as an error in the status bar, and pastes nothing", async () => {
    copyFromA();
    setActiveWorkflowPath(FLOW_B);
    loadGraph([]);
    useOutputsStore.setState({ outputs: [] });
    host.fail("import_workflow_dependency", "No space left on device (os error 28)");
    const before = store();
    expect(store().pasteCopiedNodes(wide)).toBe(true);
    await vi.waitFor(() => expect(messages).toEqual(["Error: No space left on device (os error 28)"]));
    expect(store()).toBe(before);
    expect(useOutputsStore.getState().outputs).toEqual([]);
  });

  it("pastes nothing when the user switches workflows while the media is copied", async () => {
    copyFromA();
    setActiveWorkflowPath(FLOW_B);
    loadGraph([]);
    useOutputsStore.setState({ outputs: [] });
    const before = store();
    expect(store().pasteCopiedNodes(wide)).toBe(true);
    setActiveWorkflowPath("/w/C/C.zvw");
    await vi.waitFor(() => expect(messages).toEqual(["Error: Workflow changed during import."]));
    expect(store()).toBe(before);
    expect(useOutputsStore.getState().outputs).toEqual([]);
  });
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
