import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { type OutputAsset } from "../../model";
import { useOutputsStore } from "../../outputs";
import { useSettingsStore } from "../../shell";
import { graphEdge, graphNode } from "../testing/graphNodes";
import { effectiveWorkflowDefaults, newRequestId, resolveExecutionRequest } from "./resolve";
import type { ExecutionRequest, RequestEdge, RequestNode } from "./types";
import type { WorkflowDefaults } from "./parameters";
import { connectStudioSettingsPerTest } from "../testing/studioSettings";

connectStudioSettingsPerTest();

const settings = useSettingsStore.getState();
const outputs = useOutputsStore.getState();

beforeEach(() => {
  useSettingsStore.setState({ defaultAspectRatio: "16:9", defaultResolution: "720p", enableNsfwNodes: true });
});
afterEach(() => {
  useSettingsStore.setState(settings, true);
  useOutputsStore.setState(outputs, true);
  vi.unstubAllGlobals();
});

const image = (id: string, name = `${id}.png`): OutputAsset => ({ id, kind: "image", name });

interface Case {
  name: string;
  node: RequestNode;
  nodes?: RequestNode[];
  edges?: RequestEdge[];
  workflowDefaults?: WorkflowDefaults;
  nsfw?: boolean;
  pick: (request: ExecutionRequest) => unknown;
  expected: unknown;
}

const target = (node: RequestNode, ...sources: RequestNode[]) => ({ node, nodes: [node, ...sources] });
const handles = (request: ExecutionRequest) =>
  request.inputBindings.map((binding) => `${binding.inputSource}:${binding.targetHandleId}:${binding.sourceOutputAssetIds.join("+")}`);

const veo3Source = (officialFallback: boolean) =>
  graphNode("gen", "zuvi.video.veo3_generate", {
    variantId: "veo3.1.quality.generate",
    parameters: { official_fallback: officialFallback },
    outputAssetIds: ["veo-out"],
  });
const textSource = (prompt: string) => graphNode("txt", "zuvi.text.input", { title: "Text Input", parameters: { prompt } });
const translate = graphNode("tr", "zuvi.text.grok_translate", { parameters: { prompt: "" } });

const CASES: Case[] = [
  {
    name: "a stored resolution is kept against the workflow default",
    ...target(graphNode("v", "zuvi.video.veo3_edit", { parameters: { resolution: "720p" } })),
    workflowDefaults: { resolution: "1080p" },
    pick: (request) => [request.parameters.resolution, request.defaults],
    expected: ["720p", { aspectRatio: "16:9", resolution: "1080p" }],
  },
  {
    name: "an absent key takes the workflow default an option accepts",
    ...target(graphNode("v", "zuvi.video.veo3_edit")),
    workflowDefaults: { resolution: "1080p" },
    pick: (request) => request.parameters.resolution,
    expected: "1080p",
  },
  {
    name: "a new Qwen Image 2.1 node takes the settings aspect ratio",
    ...target(graphNode("q", "zuvi.image.qwen_image_2_1")),
    pick: (request) => request.parameters.aspectRatio,
    expected: "16:9",
  },
  {
    name: "a workflow aspect ratio that no option accepts leaves it",
    ...target(graphNode("q", "zuvi.image.qwen_image_2_1")),
    workflowDefaults: { aspectRatio: "auto" },
    pick: (request) => [request.parameters.aspectRatio, request.defaults.aspectRatio],
    expected: ["16:9", "auto"],
  },
  {
    name: "HappyHorse takes the settings resolution in its options' spelling over its variant's",
    ...target(graphNode("h", "zuvi.video.happyhorse")),
    pick: (request) => request.parameters.resolution,
    expected: "720P",
  },
  {
    name: "Grok Imagine's quality gives way to the settings resolution",
    ...target(graphNode("g", "zuvi.video.grok_imagine")),
    pick: (request) => request.parameters.quality,
    expected: "720p",
  },
  {
    name: "bindings follow the port order, and dropped media follows a wire on the same handle",
    ...target(
      graphNode("m", "zuvi.video.minimax_h3", {
        parameters: { prompt: "walk" },
        directInputAssets: { sourceImages: [image("dropped"), { id: "clip", kind: "video", name: "clip.mp4" }] },
      }),
      graphNode("i2", "zuvi.image.input", { outputAssetIds: ["second"] }),
      graphNode("i1", "zuvi.image.input", { outputAssetIds: ["first"] }),
    ),
    edges: [graphEdge("i2", "image", "m", "sourceImages.2"), graphEdge("i1", "image", "m", "sourceImages")],
    pick: handles,
    expected: ["edge:sourceImages:first", "direct:sourceImages:dropped", "edge:sourceImages.2:second"],
  },
  {
    name: "an edge from a missing node or without a handle is dropped",
    ...target(graphNode("m", "zuvi.video.minimax_h3", { parameters: { prompt: "walk" } })),
    edges: [graphEdge("gone", "image", "m", "sourceImages"), { source: "m", target: "m" }],
    pick: handles,
    expected: [],
  },
  {
    name: "a single-image variant takes neither wires nor drops on the ports it does not accept",
    ...target(
      graphNode("i2v", "zuvi.video.image_to_video", {
        variantId: "i2v.general.single_image_a",
        directInputAssets: { lastFrameImage: [image("end")], source: [image("start")] },
      }),
      graphNode("i1", "zuvi.image.input", { outputAssetIds: ["first"] }),
    ),
    edges: [graphEdge("i1", "image", "i2v", "lastFrameImage")],
    pick: (request) => request.inputBindings.map((binding) => [binding.inputSource, binding.targetPortId, binding.targetHandleId]),
    expected: [["direct", "sourceImage", "source"]],
  },
  {
    name: "a video dropped on Veo3 Edit is no remix source",
    ...target(graphNode("edit", "zuvi.video.veo3_edit", { directInputAssets: { sourceVideo: [{ id: "clip", kind: "video", name: "clip.mp4" }] } })),
    pick: handles,
    expected: [],
  },
  {
    name: "Veo3 Edit takes a remixable Veo3 generation",
    ...target(graphNode("edit", "zuvi.video.veo3_edit"), veo3Source(true)),
    edges: [graphEdge("gen", "video", "edit", "sourceVideo")],
    pick: (request) => [handles(request), request.activeInputProfile?.id, request.warnings],
    expected: [["edge:sourceVideo:veo-out"], "veo3_remix", []],
  },
  {
    name: "Veo3 Edit refuses a generation without the official fallback",
    ...target(graphNode("edit", "zuvi.video.veo3_edit"), veo3Source(false)),
    edges: [graphEdge("gen", "video", "edit", "sourceVideo")],
    pick: (request) => [handles(request), request.activeInputProfile, request.warnings],
    expected: [
      [],
      null,
      ["Required node inputs are missing. Connect the required inputs or fill the node prompt before running."],
    ],
  },
  {
    name: "a Text Input with text needs no output",
    ...target(translate, textSource("a fox at dusk")),
    edges: [graphEdge("txt", "text", "tr", "prompt")],
    pick: (request) => request.warnings,
    expected: [],
  },
  {
    name: "a Text Input without text does",
    ...target(translate, textSource("  ")),
    edges: [graphEdge("txt", "text", "tr", "prompt")],
    pick: (request) => request.warnings,
    expected: ["Input prompt is connected to Text Input, but no completed output asset is available yet."],
  },
  {
    name: "Index TTS 2 Emotion Reference lists every missing piece in order",
    ...target(graphNode("tts", "zuvi.audio.index_tts_2_audio", { parameters: { prompt: " " } })),
    pick: (request) => request.warnings,
    expected: [
      "Connect a template voice audio input before running Index TTS 2.",
      "Connect a reference emotion audio input before running Index TTS 2 Emotion Reference.",
      "Enter text to synthesize before running Index TTS 2.",
    ],
  },
  {
    name: "NSFW nodes warn while they are disabled",
    ...target(graphNode("t2i", "zuvi.image.text_to_image", { parameters: { prompt: "a cat" } })),
    nsfw: false,
    pick: (request) => request.warnings,
    expected: ["NSFW nodes are disabled in Settings."],
  },
  {
    name: "the instrumental stem is not taken from a run whose port map says vocals for both outputs",
    ...target(
      graphNode("out", "zuvi.audio.output"),
      graphNode("split", "zuvi.audio.suno_stem_split", {
        title: "Stem Split",
        outputAssetIds: ["s1", "s2"],
        outputAssetPorts: { s1: "vocals", s2: "vocals" },
      }),
    ),
    edges: [graphEdge("split", "instrumental", "out", "audio")],
    pick: (request) => [request.inputBindings[0]?.sourceOutputAssetIds, request.warnings],
    expected: [[], ["Input audio is connected to Stem Split, but no completed output asset is available yet."]],
  },
];

describe("resolveExecutionRequest", () => {
  it.each(CASES)("$name", ({ node, nodes = [node], edges = [], workflowDefaults = {}, nsfw = true, pick, expected }) => {
    useSettingsStore.setState({ enableNsfwNodes: nsfw });
    expect(pick(resolveExecutionRequest(node, nodes, edges, workflowDefaults))).toEqual(expected);
  });

  it("freezes the node's identity, variant, executor and the source facts of each binding", () => {
    const edit = graphNode("edit", "zuvi.video.veo3_edit", { variantId: "no-such-variant", title: "Remix" });
    const request = resolveExecutionRequest(edit, [edit, veo3Source(true)], [graphEdge("gen", "video", "edit", "sourceVideo")]);
    expect(request).toMatchObject({
      nodeId: "edit",
      nodeTitle: "Remix",
      definition: { id: "zuvi.video.veo3_edit", category: "generation", outputKind: "video", version: "1.0.0" },
      variant: { id: "veo3.1.fast.remix" },
      executor: { kind: "externalVideo", model: "veo3.1-fast", service: "apimart" },
    });
    expect(request.id).toMatch(/^node-request-[0-9a-f-]{36}$/);
    expect(new Date(request.resolvedAt).toISOString()).toBe(request.resolvedAt);
    expect(request.inputBindings[0]).toMatchObject({
      kind: "video",
      sourceDefinitionId: "zuvi.video.veo3_generate",
      sourceVariantId: "veo3.1.quality.generate",
      sourceExecutor: { kind: "externalVideo", model: "veo3.1-quality" },
      sourceParameters: { official_fallback: true, resolution: "720p" },
      sourcePortId: "video",
    });
  });

  it("binds a source of unknown definition without its definition facts", () => {
    const out = graphNode("out", "zuvi.image.output");
    const stranger: RequestNode = { id: "old", data: { definitionId: "zuvi.image.retired", title: "Old", outputType: "image", run: { outputAssetIds: ["x"] } } };
    const [binding] = resolveExecutionRequest(out, [out, stranger], [graphEdge("old", "image", "out", "image")]).inputBindings;
    expect(binding).toEqual({
      inputSource: "edge",
      kind: "image",
      targetPortId: "image",
      targetHandleId: "image",
      sourceNodeId: "old",
      sourceNodeTitle: "Old",
      sourcePortId: "image",
      sourceOutputKind: "image",
      sourceOutputAssetIds: ["x"],
    });
  });

  it.each([
    [{ id: "n1", data: {} }, "Node n1 has no definition id."],
    [{ id: "n2", data: { definitionId: "zuvi.video.unknown" } }, "Missing node definition: zuvi.video.unknown"],
  ])("refuses %j", (node, message) => {
    expect(() => resolveExecutionRequest(node, [node], [])).toThrow(message);
  });
});

describe("workflow defaults and request ids", () => {
  it("takes each default from the workflow, else from the settings read now", () => {
    useSettingsStore.setState({ defaultAspectRatio: "9:16", defaultResolution: "1080p" });
    expect(effectiveWorkflowDefaults({ resolution: "4k" })).toEqual({ aspectRatio: "9:16", resolution: "4k" });
    expect(effectiveWorkflowDefaults({ aspectRatio: " " })).toEqual({ aspectRatio: "9:16", resolution: "1080p" });
  });

  it("uses the page's UUID source", () => {
    vi.stubGlobal("crypto", { randomUUID: () => "5f0c2b8e-6a1d-4c3e-9b7a-2d4e6f8a0c1b" });
    expect(newRequestId("n7")).toBe("node-request-5f0c2b8e-6a1d-4c3e-9b7a-2d4e6f8a0c1b");
  });

  it("falls back to the node id, the time and six random characters without one", () => {
    vi.stubGlobal("crypto", {});
    const now = Date.UTC(2026, 0, 2);
    const ids = [newRequestId("n7", () => now), newRequestId("n7", () => now)];
    for (const id of ids) expect(id).toMatch(new RegExp(`^node-request-n7-${now.toString(36)}-[0-9a-z]{6}$`));
    expect(ids[0]).not.toBe(ids[1]);
  });
});
