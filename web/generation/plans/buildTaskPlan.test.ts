import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { useSettingsStore } from "../../shell";
import { getNodeVariant } from "../catalogue";
import { loadChineseConversion, type ExecutionRequest } from "../request";
import { graphEdge, graphNode, planGraph, remoteImage, remoteMedia, type PlannedGraph } from "../testing/graphNodes";
import { qwenImageSize } from "./qwenImageSize";
import { connectStudioSettingsPerTest } from "../testing/studioSettings";

connectStudioSettingsPerTest();

// Speech prompts are converted to Simplified Chinese while a plan is built.
beforeAll(() => loadChineseConversion());

const settings = useSettingsStore.getState();
beforeEach(() => useSettingsStore.setState({ defaultAspectRatio: "16:9", defaultResolution: "720p", enableNsfwNodes: true }));
afterEach(() => useSettingsStore.setState(settings, true));

/** The body as the service receives it: absent members gone, null kept. */
const sent = (body: unknown): unknown => JSON.parse(JSON.stringify(body));

const imageSource = (id: string, outputs: string[]) => graphNode(id, "zuvi.image.input", { outputAssetIds: outputs });

const HIGH_ANGLE = "Raise the camera and look down at the scene from a high angle.";
const VIDEO_DEFAULTS = { audioSetting: "auto", imageRole: "first_frame", quality: "", seedanceSpeed: "normal", service: "apimart", type: "video_generation" };
/** What every Veo generation of these cases sends, whatever its model. */
const VEO_GENERATION = {
  ...VIDEO_DEFAULTS,
  duration: 8,
  enable_gif: false,
  prompt: "a harbour at dawn",
  resolution: "720p",
  size: "16:9",
  veoMode: "generate",
};
const qwen = (parameters: Record<string, unknown>) =>
  graphNode("q", "zuvi.image.qwen_image_2_1", { parameters: { prompt: "a lighthouse", cameraAngle: "high", ...parameters } });
const qwenBody = (fields: Record<string, unknown>, params: Record<string, unknown> = {}) => ({
  aspectRatio: "16:9",
  duration: "5",
  params: { input_reference_resolution: 0, input_max_size: 1280, input_steps: 25, input_cfg: 1, input_seed: -1, ...params },
  resolution: "720p",
  workflow: "t2i_qwen_image_2_1_base_nsfw_a",
  ...fields,
});
const veo3 = (variantId: string, parameters: Record<string, unknown>, extra: Omit<PlannedGraph, "node"> = {}): PlannedGraph => ({
  node: graphNode("veo", "zuvi.video.veo3_generate", { variantId, parameters: { prompt: "a harbour at dawn", ...parameters } }),
  ...extra,
});
const veoReferences: Omit<PlannedGraph, "node"> = {
  sources: [imageSource("ref", ["r1"])],
  edges: [graphEdge("ref", "image", "veo", "referenceImages")],
  assets: { r1: remoteImage("r1") },
};
const REFERENCE_URL = "https://media.example.test/gallery/r1.png";

/** The graph drops references for Lite; a request built before a variant switch still carries them. */
const asLite = (request: ExecutionRequest): ExecutionRequest => {
  const lite = getNodeVariant("zuvi.video.veo3_generate", "veo3.1.lite.generate")!;
  return { ...request, variant: { id: lite.id, title: lite.title }, executor: lite.executor };
};
const suno = (parameters: Record<string, unknown>): PlannedGraph => ({ node: graphNode("sfx", "zuvi.audio.suno_sound_effect", { parameters }) });
const SOUND_BODY = {
  mode: "inspiration",
  sound_type: "one-shot",
  inputAudioUrls: [],
  model: "suno",
  service: "apimart",
  operation: "sound",
  prompt: "Cinematic whoosh transition sound",
  type: "audio_generation",
  version: "v6",
};

interface Case {
  name: string;
  graph: PlannedGraph;
  tweak?: (request: ExecutionRequest) => ExecutionRequest;
  body: Record<string, unknown>;
}

const CASES: Case[] = [
  {
    name: "a first + last frame node given one picture twice runs the single-image workflow",
    graph: {
      node: graphNode("flf", "zuvi.video.image_to_video", { variantId: "i2v.general.first_last_frame_a" }),
      sources: [imageSource("a", ["pic"]), imageSource("b", ["pic-again"])],
      edges: [graphEdge("a", "image", "flf", "sourceImage"), graphEdge("b", "image", "flf", "lastFrameImage")],
      assets: { pic: remoteImage("pic"), "pic-again": { ...remoteImage("pic-again"), key: "gallery/pic.png" } },
    },
    body: {
      aspectRatio: "16:9",
      duration: "5",
      imageCount: 1,
      prompt: "Create a smooth transition from the first frame to the last frame",
      resolution: "720p",
      type: "image_to_video",
      workflow: "i2v_general_base_nsfw_a_input_1",
    },
  },
  {
    name: "Qwen Image 2.1 without images sends the prompt without camera sentences",
    graph: { node: qwen({}) },
    body: qwenBody({ imageCount: 0, prompt: "a lighthouse", type: "text_to_image" }),
  },
  {
    name: "Qwen Image 2.1 with an image adds the camera direction and sends chosen steps as chosen",
    graph: {
      node: qwen({ input_steps: "28" }),
      sources: [imageSource("a", ["pic"])],
      edges: [graphEdge("a", "image", "q", "sourceImages")],
      assets: { pic: remoteImage("pic") },
    },
    body: qwenBody({ imageCount: 1, prompt: `a lighthouse\n${HIGH_ANGLE}`, type: "image_to_image" }, { input_steps: "28" }),
  },
  {
    name: "MiniMax H3 numbers its frame sources among the images it sends",
    graph: {
      node: graphNode("m", "zuvi.video.minimax_h3", { parameters: { prompt: "she turns", firstFrameSource: "sourceImages.2" } }),
      sources: [imageSource("a", ["one"]), imageSource("b", ["two"])],
      edges: [graphEdge("b", "image", "m", "sourceImages.2"), graphEdge("a", "image", "m", "sourceImages")],
      assets: { one: remoteImage("one"), two: remoteImage("two") },
    },
    body: {
      aspectRatio: "16:9",
      duration: "5",
      imageCount: 2,
      params: { input_seed: -1, input_first_frame_index: 2, input_last_frame_index: 0 },
      prompt: "she turns",
      resolution: "720p",
      type: "image_to_video",
      workflow: "i2v_minimax_h3_base_nsfw_a",
    },
  },
  {
    name: "Seedance at fast speed takes the fast model at 720p, and an adaptive size without media 16:9",
    graph: {
      node: graphNode("s", "zuvi.video.seedance", {
        parameters: { prompt: "rain on glass", seedance_speed: "fast", resolution: "1080p", size: "adaptive" },
      }),
    },
    body: {
      ...VIDEO_DEFAULTS,
      duration: 5,
      return_last_frame: false,
      generate_audio: true,
      model: "doubao-seedance-2.0-fast",
      prompt: "rain on glass",
      resolution: "720p",
      seedanceSpeed: "fast",
      size: "16:9",
    },
  },
  {
    name: "Veo3.1 Lite sends no image of any form and no official fallback",
    graph: veo3("veo3.1.fast.generate", { generation_type: "frame" }, veoReferences),
    tweak: asLite,
    body: { ...VEO_GENERATION, model: "veo3.1-lite" },
  },
  {
    name: "Veo3.1 Quality leaves out a reference generation type",
    graph: veo3("veo3.1.quality.generate", { generation_type: "reference" }),
    body: { ...VEO_GENERATION, model: "veo3.1-quality", official_fallback: true },
  },
  {
    name: "Veo3.1 Quality sends a frame generation type with its references",
    graph: veo3("veo3.1.quality.generate", { generation_type: " Frame " }, veoReferences),
    body: {
      ...VEO_GENERATION,
      generation_type: "frame",
      imageInputs: [{ role: "reference_image", targetPortId: "referenceImages", url: REFERENCE_URL }],
      imageWithRoles: [{ role: "reference_image", url: REFERENCE_URL }],
      inputImageUrls: [REFERENCE_URL],
      model: "veo3.1-quality",
      official_fallback: true,
    },
  },
  {
    name: "a remix takes the model of the generation it continues and Veo's fixed duration",
    graph: {
      node: graphNode("edit", "zuvi.video.veo3_edit", { variantId: "veo3.1.fast.remix", parameters: { prompt: "make it snow" } }),
      sources: [graphNode("gen", "zuvi.video.veo3_generate", { variantId: "veo3.1.quality.generate", outputAssetIds: ["clip"] })],
      edges: [graphEdge("gen", "video", "edit", "sourceVideo")],
      assets: { clip: remoteMedia("clip", "video", { externalTaskId: "provider-task-9", modelName: "veo3.1-quality", metadata: { veo3Remixable: true } }) },
    },
    body: {
      ...VIDEO_DEFAULTS,
      duration: 8,
      inputVideoUrls: ["https://media.example.test/video/clip.mp4"],
      model: "veo3.1-quality",
      prompt: "make it snow",
      raw: false,
      resolution: "720p",
      size: "16:9",
      sourceModel: "veo3.1-quality",
      sourceTaskId: "provider-task-9",
      veoMode: "remix",
    },
  },
  {
    name: "a sound effect sends the music mode fallback and no automatic key",
    graph: suno({}),
    body: SOUND_BODY,
  },
  {
    name: "a sound effect sends a chosen key",
    graph: suno({ music_key: "Cm", bpm: "120", sound_type: "loop" }),
    body: { ...SOUND_BODY, key: "Cm", bpm: 120, sound_type: "loop" },
  },
  {
    name: "a translation from a detected language names no source language",
    graph: { node: graphNode("tr", "zuvi.text.grok_translate", { parameters: { prompt: "Good night" } }) },
    body: {
      inputText: "Good night",
      model: "grok-4.3",
      prompt: "Good night",
      service: "apimart",
      type: "text_generation",
      operation: "translation",
      targetLanguage: "Traditional Chinese",
      translationMode: "natural",
      preserveFormatting: true,
      systemPrompt: [
        "You are a professional translation engine for an AI film production tool.",
        "Translate the user's text from the detected source language into Traditional Chinese.",
        "Use natural, fluent wording while preserving the original meaning.",
        "Preserve line breaks, numbering, punctuation, and formatting as much as possible.",
        "Return only the translated text. Do not add explanations, markdown fences, or notes.",
      ].join("\n"),
    },
  },
  {
    name: "an outside image without references sends null for them",
    graph: { node: graphNode("img", "zuvi.image.external_image", { parameters: { prompt: "a red kite" } }) },
    body: { inputImageUrls: null, model: "gpt-image-2", n: 1, prompt: "a red kite", service: "apimart", size: "16:9", resolution: "1k" },
  },
];

describe("buildTaskPlan bodies", () => {
  it.each(CASES)("$name", ({ graph, tweak, body }) => {
    expect(sent(planGraph(graph, "node-request-test", tweak).create.body)).toStrictEqual(body);
  });
});

describe("buildTaskPlan", () => {
  it("submits gallery pictures to the created task and carries the request's warnings before its own", () => {
    useSettingsStore.setState({ enableNsfwNodes: false });
    const plan = planGraph({
      node: graphNode("flf", "zuvi.video.image_to_video", { variantId: "i2v.general.first_last_frame_a" }),
      sources: [imageSource("a", ["one"]), imageSource("b", ["two", "lost"])],
      edges: [graphEdge("a", "image", "flf", "sourceImage"), graphEdge("b", "image", "flf", "lastFrameImage")],
      assets: { one: remoteImage("one"), two: { ...remoteImage("two"), key: undefined } },
    });
    expect(plan).toMatchObject({ executorKind: "zuviTask", nodeId: "flf", requestId: "node-request-test" });
    expect(plan.create).toMatchObject({ method: "POST", path: "/ai/tasks", body: { imageCount: 3, type: "dual_frame_to_video", workflow: "i2v_general_base_nsfw_a_input_2" } });
    expect(sent(plan.submitFromGallery)).toStrictEqual({
      method: "POST",
      path: "{taskPath}/submit-from-gallery",
      body: { duration: "5", resolution: "720p", sourceKeys: ["gallery/one.png", null, null] },
    });
    expect(plan.warnings).toEqual([
      "NSFW nodes are disabled in Settings.",
      "Input asset two has no gallery key for ZUVI task submission.",
      "Input asset lost for port lastFrameImage could not be resolved.",
    ]);
  });

  it("sends speech prompts in Simplified Chinese, template voice first, and says what audio is missing", () => {
    const plan = planGraph({
      node: graphNode("tts", "zuvi.audio.index_tts_2_audio", { parameters: { prompt: "歡迎來到軟體世界", top_k: 40, seed: "7" } }),
      sources: [graphNode("emo", "zuvi.audio.input", { outputAssetIds: ["angry"] }), graphNode("voice", "zuvi.audio.input", { outputAssetIds: ["voice"] })],
      edges: [graphEdge("emo", "audio", "tts", "emotionReference"), graphEdge("voice", "audio", "tts", "templateVoice")],
      assets: { angry: remoteMedia("angry", "audio", { url: undefined }), voice: remoteMedia("voice", "audio") },
    });
    expect(plan.create.body).toMatchObject({
      inputAudioUrls: ["https://media.example.test/audio/voice.mp3"],
      prompt: "欢迎来到软件世界",
      type: "text_to_audio",
      params: { emotion_weight: 0.8, top_k: 40, input_seed: "7", mode: "Auto" },
    });
    expect(plan.submitFromGallery).toBeUndefined();
    expect(plan.warnings).toEqual([
      "Input asset angry has no URL for ZUVI audio submission.",
      "Index TTS 2 Emotion Reference requires a completed reference emotion audio input.",
    ]);
  });

  it("asks an outside model only for inputs it can fetch", () => {
    const plan = planGraph({
      node: graphNode("img", "zuvi.image.external_image", { parameters: { prompt: "kite", size: "4:3 " }, variantId: "external.nanobanana.gemini_3_pro_image" }),
      sources: [imageSource("a", ["one", "two"])],
      edges: [graphEdge("a", "image", "img", "referenceImages")],
      assets: { one: remoteImage("one"), two: { ...remoteImage("two"), url: undefined } },
    });
    expect(plan.create.path).toBe("/v2/ai/images/generations");
    expect(plan.create.body).toMatchObject({ inputImageUrls: ["https://media.example.test/gallery/one.png"], size: "4:3 ", service: "nanobanana" });
    expect(plan.warnings).toEqual(["Input asset two has no URL for external AI submission."]);
  });

  it.each<[string, PlannedGraph, ((request: ExecutionRequest) => ExecutionRequest) | undefined, string]>([
    ["a node without a backend", { node: graphNode("out", "zuvi.image.output", { title: "Final still" }) }, undefined, "Node Final still has no executable backend."],
    ["a local text request", { node: graphNode("cv", "zuvi.text.chinese_variant_convert", { parameters: { prompt: "软件" } }) }, undefined, "Invalid executor for external text payload."],
    [
      "an own task whose type cannot be derived",
      { node: graphNode("tr", "zuvi.text.grok_translate", { parameters: { prompt: "hi" } }) },
      (request) => ({ ...request, executor: { kind: "zuviTask", workflow: "caption_v2" } }),
      "Cannot derive ZUVI task type for workflow: caption_v2",
    ],
    [
      "a remix of a video without its provider task",
      {
        node: graphNode("edit", "zuvi.video.veo3_edit"),
        sources: [graphNode("gen", "zuvi.video.veo3_generate", { outputAssetIds: ["clip"] })],
        edges: [graphEdge("gen", "video", "edit", "sourceVideo")],
        assets: { clip: remoteMedia("clip", "video") },
      },
      undefined,
      "Veo3 Edit can only remix a completed Veo3 Generate output. Local videos need Studio metadata with the original generation task id.",
    ],
    [
      "a remix of a generation made without the official fallback",
      {
        node: graphNode("edit", "zuvi.video.veo3_edit"),
        sources: [graphNode("gen", "zuvi.video.veo3_generate", { outputAssetIds: ["clip"] })],
        edges: [graphEdge("gen", "video", "edit", "sourceVideo")],
        assets: {
          clip: remoteMedia("clip", "video", {
            externalTaskId: "provider-task-3",
            metadata: { requestPayload: { model: "veo3.1-fast", veoMode: "generate", official_fallback: false } },
          }),
        },
      },
      undefined,
      "Veo3 Edit needs a remixable Veo3 Generate result. Generate the source with Official Fallback enabled, then connect that output.",
    ],
  ])("refuses %s", (_name, graph, tweak, message) => {
    expect(() => planGraph(graph, "node-request-test", tweak)).toThrow(message);
  });
});

describe("qwenImageSize", () => {
  it.each([
    // Edges are whole multiples of 32; the longer one goes to the service as it is.
    ["720p", "16:9", { width: 1280, height: 736, maxSize: 1280 }],
    ["2k", "9:16", { width: 1440, height: 2560, maxSize: 2560 }],
    ["1080p", "16:9", { width: 1920, height: 1088, maxSize: 1920 }],
    ["4K", "1:1", { width: 2176, height: 2176, maxSize: 2160 }],
    ["1080p", "21:9", { width: 2528, height: 1088, maxSize: 2520 }],
    ["1080p", "2.39:1", { width: 2592, height: 1088, maxSize: 2582 }],
    ["8k", "4:3", { width: 960, height: 736, maxSize: 960 }],
    [undefined, "wide", { width: 1280, height: 736, maxSize: 1280 }],
    ["480p", "3:x", { width: 1280, height: 736, maxSize: 1280 }],
    ["720p", "0:9", { width: 1280, height: 736, maxSize: 1280 }],
    ["720p", "-4:3", { width: 1280, height: 736, maxSize: 1280 }],
    ["720p", "1:2:3", { width: 1280, height: 736, maxSize: 1280 }],
  ])("%s at %s", (resolution, aspectRatio, expected) => {
    expect(qwenImageSize(resolution, aspectRatio)).toEqual(expected);
  });
});
