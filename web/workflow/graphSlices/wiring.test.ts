// The canvas's wire and node changes, the wire gestures, and what selecting and removing do to the graph.

import { EdgeChangeset, NodeChangeset } from "@xyflow/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { type GraphEdge, type GraphNode } from "../../model";
import { graphEdge, graphNode } from "../testing/graph";
import { finished, freshGraphStorePerTest, image, loadGraph, nodeById, type RecordingFlow, recordingFlow, store } from "../testing/graphStore";

freshGraphStorePerTest();

let flow: RecordingFlow | null = null;

afterEach(() => {
  flow?.disconnect();
  flow = null;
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
