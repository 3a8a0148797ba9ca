// Copying nodes and pasting them, into this workflow and into another.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { type GraphNode, setActiveWorkflowPath } from "../../model";
import { useOutputsStore } from "../../outputs";
import { STATUS_MESSAGE_EVENT } from "../../shell";
import { installHostMock, MOCK_ASSET_ORIGIN, uninstallHostMock, type HostMock } from "../../test/hostMock";
import { graphEdge, graphNode } from "../testing/graph";
import { finished, FLOW_B, freshGraphStorePerTest, image, loadGraph, store } from "../testing/graphStore";

freshGraphStorePerTest();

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
