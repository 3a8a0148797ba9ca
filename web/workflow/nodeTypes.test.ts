import { describe, expect, it } from "vitest";

import type { NodeType } from "../generation";
import type { GraphEdge, StudioNodeData } from "../model";
import {
  createNodeData,
  isValidConnection,
  normalizeNodeData,
  nodeTypeFor,
  nodeTypeForVariant,
  pruneInvalidEdges,
  resolveConnection,
  variantParameters,
  visibleInputPorts,
} from "./nodeTypes";
import { graphEdge, graphNode } from "./testing/graph";

function requireNodeType(templateType: string): NodeType {
  const nodeType = nodeTypeFor(templateType);
  if (!nodeType) throw new Error(`No node type ${templateType}`);
  return nodeType;
}

const portIds = (templateType: string, edges: GraphEdge[], variantId?: string, direct: string[] = []) =>
  visibleInputPorts(requireNodeType(templateType), "target", edges, variantId, direct).map((port) => port.id);

const into = (...handles: string[]) => handles.map((handle, index) => graphEdge(`e${index}`, `s${index}`, "image", "target", handle));

describe("visible input ports", () => {
  it.each<[string, string[], string[]]>([
    ["nothing connected shows the default count", [], ["prompt", "sourceImages", "sourceImages.2"]],
    ["both connected opens a spare", ["sourceImages", "sourceImages.2"], ["prompt", "sourceImages", "sourceImages.2", "sourceImages.3"]],
    [
      "only the fifth connected shows five and no spare",
      ["sourceImages.5"],
      ["prompt", "sourceImages", "sourceImages.2", "sourceImages.3", "sourceImages.4", "sourceImages.5"],
    ],
  ])("a group of default 2 and most 16: %s", (_name, connected, shown) => {
    expect(portIds("qwen_image_2_1", into(...connected))).toEqual(shown);
  });

  it("counts ports holding direct inputs as occupied", () => {
    expect(portIds("qwen_image_2_1", [], undefined, ["sourceImages", "sourceImages.2"])).toContain("sourceImages.3");
  });

  it("never shows more ports than the variant's limit", () => {
    const full = into("referenceImages", "referenceImages.2", "referenceImages.3", "referenceImages.4");
    expect(portIds("veo3_generate_video", full, "veo3.1.fast.generate")).toEqual([
      "prompt",
      "referenceImages",
      "referenceImages.2",
      "referenceImages.3",
    ]);
    const shown = visibleInputPorts(requireNodeType("veo3_generate_video"), "target", full, "veo3.1.quality.generate");
    expect(shown.map((port) => [port.id, port.maxDynamicPorts])).toEqual([
      ["prompt", undefined],
      ["referenceImages", 2],
      ["referenceImages.2", 2],
    ]);
  });

  it("hides the ports a variant does not use", () => {
    expect(portIds("veo3_generate_video", [], "veo3.1.lite.generate")).toEqual(["prompt"]);
  });
});

describe("variants", () => {
  it.each<[string, string, string]>([
    ["veo3_generate_video", "veo3.1.quality.generate", "Veo3.1 Quality"],
    ["dual_frame_to_video", "i2v.general.first_last_frame_a", "Image to Video: General First + Last Frame"],
  ])("%s with %s is titled %j", (templateType, variantId, title) => {
    expect(nodeTypeForVariant(templateType, variantId)?.title).toBe(title);
  });

  it("limits the parameters to those the variant shows", () => {
    const lite = nodeTypeForVariant("veo3_generate_video", "veo3.1.lite.generate");
    expect(lite?.parameters.map((parameter) => parameter.key)).toEqual(["prompt", "size", "resolution", "duration", "enable_gif"]);
    expect(variantParameters(requireNodeType("veo3_generate_video"), "veo3.1.lite.generate")).toEqual(lite?.parameters);
    expect(nodeTypeForVariant("veo3_generate_video", "no.such.variant")).toBe(requireNodeType("veo3_generate_video"));
    expect(nodeTypeForVariant("no_such_template", "veo3.1.lite.generate")).toBeUndefined();
  });
});

describe("connection rules", () => {
  const imageInput = graphNode("in", "image_input");
  const imageOutput = graphNode("out", "image_output");
  const videoOutput = graphNode("vout", "video_output");
  const edit = graphNode("edit", "veo3_edit_video");
  const nodes = [imageInput, imageOutput, videoOutput, edit];

  it("turns a wire drawn from an input to an output around", () => {
    expect(resolveConnection(nodes, [], { source: "out", sourceHandle: "image", target: "in", targetHandle: "image" })).toEqual({
      source: "in",
      sourceHandle: "image",
      target: "out",
      targetHandle: "image",
    });
    expect(isValidConnection(nodes, [], { source: "in", sourceHandle: "image", target: "vout", targetHandle: "video" })).toBe(
      false,
    );
  });

  it.each<[string, Partial<StudioNodeData>, string, boolean]>([
    ["a fast generation's video", { variantId: "veo3.1.fast.generate" }, "video", true],
    ["a lite generation's video", { variantId: "veo3.1.lite.generate" }, "video", false],
    ["a video made without the official fallback", { parameters: { official_fallback: false } }, "video", false],
    ["a video whose fallback setting is unknown", { parameters: {} }, "video", true],
    ["a generation's first frame", {}, "firstFrame", false],
  ])("the Veo3 remix input takes %s: %s", (_name, data, handle, accepted) => {
    const generate = graphNode("gen", "veo3_generate_video", data);
    const connection = { source: "gen", sourceHandle: handle, target: "edit", targetHandle: "sourceVideo" };
    expect(isValidConnection([...nodes, generate], [], connection)).toBe(accepted);
  });

  it("refuses a wire between two ports of one node, and drops one stored so", () => {
    const generate = graphNode("gen", "qwen_image_2_1");
    expect(isValidConnection([generate], [], { source: "gen", sourceHandle: "image", target: "gen", targetHandle: "sourceImages" })).toBe(false);
    expect(pruneInvalidEdges([generate], [graphEdge("loop", "gen", "image", "gen", "sourceImages")])).toEqual([]);
  });

  it("prunes edges into ports that vanished, and edges stored backwards", () => {
    const source = graphNode("src", "image_input");
    const capped = graphNode("target", "veo3_generate_video", { variantId: "veo3.1.fast.generate" });
    const edges = [
      graphEdge("keep", "src", "image", "target", "referenceImages"),
      graphEdge("keep2", "src", "image", "target", "referenceImages.2"),
      graphEdge("keep3", "src", "image", "target", "referenceImages.3"),
      graphEdge("over", "src", "image", "target", "referenceImages.4"),
      graphEdge("backwards", "target", "referenceImages", "src", "image"),
    ];
    expect(pruneInvalidEdges([source, capped], edges).map((edge) => edge.id)).toEqual(["keep", "keep2", "keep3"]);
    const lite = { ...capped, data: { ...capped.data, variantId: "veo3.1.lite.generate" } };
    expect(pruneInvalidEdges([source, lite], edges)).toEqual([]);
  });
});

describe("node records", () => {
  it.each<[string, Partial<StudioNodeData>, Partial<StudioNodeData>]>([
    [
      "upgrades a seedance node stored with audio off",
      { definitionVersion: "1.0.0", parameters: { generate_audio: false, prompt: "a" } },
      { definitionVersion: "1.0.1", parameters: { generate_audio: true, prompt: "a" } },
    ],
    [
      "leaves a seedance node already upgraded alone",
      { definitionVersion: "1.0.1", parameters: { generate_audio: false } },
      { definitionVersion: "1.0.1", parameters: { generate_audio: false } },
    ],
  ])("%s", (_name, stored, expected) => {
    const node = graphNode("s", "seedance_video", stored);
    expect(normalizeNodeData(node.data)).toMatchObject(expected);
  });

  it("keeps a missing definition's ids and marks it", () => {
    const data: StudioNodeData = {
      templateType: "missing.legacy.sketch",
      definitionId: "legacy.sketch",
      definitionVersion: "",
      variantId: "old",
      parameters: { a: 1 },
      run: { status: "idle" },
    };
    expect(normalizeNodeData(data)).toEqual({ ...data, missingDefinition: true });
  });

  it("fills a node's identity from its template", () => {
    const normalized = normalizeNodeData({ templateType: "veo3_edit_video", parameters: {}, run: { status: "idle" } });
    expect(normalized).toMatchObject({
      definitionId: "zuvi.video.veo3_edit",
      definitionVersion: "1.0.0",
      variantId: "veo3.1.fast.remix",
      missingDefinition: false,
    });
  });

  it("gives a new node the default sizes where its definition has none", () => {
    const unknown: NodeType = { ...requireNodeType("image_input"), type: "sketch", definitionId: "zuvi.image.sketch" };
    const node = createNodeData(unknown, { x: 5, y: 6 });
    expect(node).toMatchObject({ type: "studio", position: { x: 5, y: 6 } });
    expect(node.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(node.data).toMatchObject({ mediaHeight: 156, promptHeight: 76, promptWidth: 246, parameters: {}, run: { status: "idle" } });
  });

  it("resolves a new node's parameters against the workflow's defaults", () => {
    const node = createNodeData(requireNodeType("veo3_edit_video"), { x: 0, y: 0 }, { resolution: "1080p" });
    expect(node.data).toMatchObject({ mediaHeight: 180, parameters: { resolution: "1080p" }, templateType: "veo3_edit_video" });
  });
});
