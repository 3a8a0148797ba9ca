// Adding nodes and editing what a node holds.

import { describe, expect, it, vi } from "vitest";

import { type GraphNode, type OutputAsset } from "../../model";
import { graphEdge, graphNode } from "../testing/graph";
import { finished, freshGraphStorePerTest, image, loadGraph, nodeById, store } from "../testing/graphStore";

freshGraphStorePerTest();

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
