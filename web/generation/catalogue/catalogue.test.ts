// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  activeInputProfile,
  CAMERA_PRESETS,
  cameraPrompt,
  defaultVariantOf,
  definitionsOfKind,
  dynamicPortId,
  dynamicPortIndex,
  findInputPort,
  findNodeType,
  findOutputPort,
  getNodeDefinition,
  getNodeVariant,
  hasParameterValue,
  isExternalExecutor,
  isOfferedDefinition,
  listNodeDefinitions,
  nodePreviewMedia,
  nodeTemplateFor,
  nodeTypeForDefinition,
  nodeTypeFromTemplate,
  nodeTypesFromTemplates,
  portBaseId,
  templateForDefinition,
  templateForType,
  type NodeDefinition,
  type NodeExecutor,
  type NodeTemplate,
} from "./index";

function definition(id: string): NodeDefinition {
  const found = getNodeDefinition(id);
  if (found === undefined) throw new Error(`no definition ${id}`);
  return found;
}

function nodeType(templateType: string) {
  const found = findNodeType(templateType);
  if (found === undefined) throw new Error(`no node type ${templateType}`);
  return found;
}

function template(templateType: string): NodeTemplate {
  const found = templateForType(templateType);
  if (found === undefined) throw new Error(`no template ${templateType}`);
  return found;
}

describe("definition and variant lookups", () => {
  it("finds nothing for an unknown variant, while the fallbacks take the first variant", () => {
    const textToImage = definition("zuvi.image.text_to_image");
    expect(getNodeVariant(textToImage.id, "t2i.general.nope")).toBeUndefined();
    expect(getNodeVariant("zuvi.image.nope", "t2i.general.natural_b")).toBeUndefined();
    expect(getNodeVariant(textToImage.id, "t2i.anime.base_a")?.title).toBe("Anime");
    expect(defaultVariantOf(textToImage, "t2i.general.nope")?.id).toBe("t2i.general.natural_b");
    expect(defaultVariantOf(textToImage, undefined)?.id).toBe("t2i.general.natural_b");
    expect(defaultVariantOf(textToImage, "t2i.anime.base_a")?.id).toBe("t2i.anime.base_a");
    expect(defaultVariantOf(definition("zuvi.image.input"), "t2i.general.natural_b")).toBeUndefined();
    const built = nodeTypeFromTemplate({ ...template("text_to_image"), defaultVariantId: "t2i.general.nope" }, textToImage);
    expect(built.variantId).toBe("t2i.general.natural_b");
    expect(built.executor).toEqual({ kind: "zuviTask", workflow: "t2i_general_base_nsfw_b" });
  });

  it("lists offered definitions in catalogue order, by the kind they produce", () => {
    expect(listNodeDefinitions().map((entry) => entry.id.split(".")[1])).toEqual([
      ...Array<string>(11).fill("audio"),
      ...Array<string>(6).fill("image"),
      ...Array<string>(6).fill("text"),
      ...Array<string>(9).fill("video"),
    ]);
    expect(listNodeDefinitions("text").map((entry) => entry.id)).toEqual([
      "zuvi.audio.qwen3_asr",
      "zuvi.text.input",
      "zuvi.text.chinese_variant_convert",
      "zuvi.text.grok_translate",
      "zuvi.text.grok_4_3",
      "zuvi.text.gpt_5_5",
      "zuvi.text.output",
    ]);
    expect(definitionsOfKind("image")).toEqual(listNodeDefinitions("image"));
    expect(getNodeDefinition("zuvi.image.image_to_image")).toBeUndefined();
  });

  it("offers input and output nodes always, others only with a variant that has a backend", () => {
    const seedance = definition("zuvi.video.seedance");
    const idle: NodeExecutor = { kind: "none" };
    const withoutBackend = { ...seedance, variants: seedance.variants.map((variant) => ({ ...variant, executor: idle })) };
    expect(isOfferedDefinition(seedance)).toBe(true);
    expect(isOfferedDefinition(withoutBackend)).toBe(false);
    expect(isOfferedDefinition({ ...withoutBackend, category: "output" })).toBe(true);
    expect(isOfferedDefinition({ ...definition("zuvi.image.input"), variants: [] })).toBe(true);
  });

  it("finds ports on their own side only", () => {
    const imageToVideo = definition("zuvi.video.image_to_video");
    expect(findInputPort(imageToVideo, "lastFrameImage")?.label).toBe("Last");
    expect(findOutputPort(imageToVideo, "lastFrame")?.kind).toBe("image");
    expect(findInputPort(imageToVideo, "lastFrame")).toBeUndefined();
    expect(findOutputPort(imageToVideo, "prompt")).toBeUndefined();
  });

  it.each<[NodeExecutor, boolean]>([
    [{ kind: "externalVideo", model: "veo3.1-fast", service: "apimart" }, true],
    [{ kind: "externalText", model: "grok-4.3", service: "apimart" }, true],
    [{ kind: "zuviTask", workflow: "tts_longcat" }, false],
    [{ kind: "localText", operation: "chineseVariantConversion" }, false],
    [{ kind: "none" }, false],
  ])("isExternalExecutor(%j) is %s", (executor, expected) => {
    expect(isExternalExecutor(executor)).toBe(expected);
  });
});

describe("dynamic port handles", () => {
  it.each([
    ["sourceImages", 1],
    ["sourceImages.3", 3],
    ["sourceImages.12", 12],
    ["sourceImages.0", undefined],
    ["sourceImages.03", undefined],
    ["sourceImages.x", undefined],
    ["sourceImages.-2", undefined],
    ["sourceImages.", undefined],
    ["sourceImagesX", undefined],
    ["sourceImages3", undefined],
    ["referenceImages.2", undefined],
  ])("dynamicPortIndex of %j in sourceImages is %s", (handle, expected) => {
    expect(dynamicPortIndex("sourceImages", handle)).toBe(expected);
  });

  it("names the first port by the group and the later ones by their number", () => {
    expect([0, 1, 2, 9].map((index) => dynamicPortId("sourceImages", index))).toEqual([
      "sourceImages",
      "sourceImages",
      "sourceImages.2",
      "sourceImages.9",
    ]);
  });

  it.each([
    ["seedance_video", "reference", "sourceImage"],
    ["image_to_video", "source", "sourceImage"],
    ["minimax_h3", "sourceImages.3", "sourceImages"],
    ["minimax_h3", "referenceAudio", "referenceAudio"],
    ["dual_frame_to_video", "sourceImage", "sourceImage"],
    ["no_such_template", "referenceImages.2", "referenceImages"],
  ])("portBaseId(%j, %j) is %j", (templateType, handle, expected) => {
    expect(portBaseId(templateType, handle)).toBe(expected);
  });
});

describe("node types", () => {
  it.each([
    ["image_to_video", ["source", "prompt"]],
    ["dual_frame_to_video", ["sourceImage", "lastFrameImage", "prompt"]],
    ["qwen_image_2_1", ["prompt", "sourceImages", "sourceImages.2"]],
    ["minimax_h3", ["prompt", "sourceImages", "sourceImages.2", "referenceAudio"]],
    ["seedance_video", ["prompt", "reference", "lastFrameImage", "sourceVideo", "audio"]],
    ["image_output", ["image"]],
    ["image_input", []],
  ])("%s has the input handles %j", (templateType, handles) => {
    expect(nodeType(templateType).inputs.map((port) => port.id)).toEqual(handles);
  });

  it("marks the ports of a dynamic group under its aliased group id", () => {
    const ports = nodeType("minimax_h3").inputs;
    expect(ports.map(({ dynamicGroupId, dynamicIndex, maxDynamicPorts }) => [dynamicGroupId, dynamicIndex, maxDynamicPorts])).toEqual([
      [undefined, undefined, undefined],
      ["sourceImages", 1, 9],
      ["sourceImages", 2, 9],
      ["referenceAudio", 1, 3],
    ]);
    const source = nodeType("image_to_video").inputs[0];
    expect(source).toEqual({ id: "source", kind: "image", label: "First", role: "firstFrame", optional: false });
  });

  it("keeps only the prompt input and five parameters for Veo3.1 Lite", () => {
    const lite = nodeTypeFromTemplate(
      { ...template("veo3_generate_video"), defaultVariantId: "veo3.1.lite.generate" },
      definition("zuvi.video.veo3_generate"),
    );
    expect(lite.variantId).toBe("veo3.1.lite.generate");
    expect(lite.inputs.map((port) => port.id)).toEqual(["prompt"]);
    expect(lite.parameters.map((parameter) => parameter.key)).toEqual(["prompt", "size", "resolution", "duration", "enable_gif"]);
    expect(lite.outputs.map((port) => port.id)).toEqual(["firstFrame", "video", "lastFrame"]);
    expect(nodeType("veo3_generate_video").inputs.map((port) => port.id)).toEqual(["prompt", "referenceImages", "referenceImages.2"]);
  });

  it("turns parameters into views that keep a default of their own kind and drop roles", () => {
    const byKey = (templateType: string) => new Map(nodeType(templateType).parameters.map((view) => [view.key, view]));
    const qwen = byKey("qwen_image_2_1");
    expect(qwen.get("input_steps")).toMatchObject({ type: "select", defaultValue: 25 });
    expect(qwen.get("seed")).toEqual({ type: "number", key: "seed", label: "Seed", min: -1, max: 2 ** 50, step: 1, defaultValue: -1 });
    expect(qwen.get("prompt")).toEqual({ type: "text", key: "prompt", label: "Prompt", defaultValue: "", multiline: true });
    expect(qwen.get("resolution")).not.toHaveProperty("role");
    expect(byKey("suno_sound_effect").get("bpm")).toMatchObject({ type: "number", defaultValue: "" });
    expect(byKey("suno_music").get("style_weight")).toMatchObject({ type: "slider", min: 0, max: 1, step: 0.05 });
    expect(byKey("suno_music").get("auto_lyrics")).toEqual({ type: "boolean", key: "auto_lyrics", label: "Auto Lyrics", defaultValue: true });
    expect(byKey("seedance_video").get("seed")).toEqual({ type: "text", key: "seed", label: "Seed", defaultValue: "", multiline: false });
  });

  it("copies the executor's own fields, the NSFW mark and the style tags", () => {
    expect(nodeType("seedance_video")).toMatchObject({
      definitionVersion: "1.0.1",
      variantId: "seedance.2_0.standard",
      title: "Seedance Video",
      outputType: "video",
      executor: { kind: "externalVideo", model: "doubao-seedance-2.0", service: "apimart" },
      inputProfileIds: ["text_to_video", "image_to_video", "first_last_frame_to_video", "video_to_video", "image_audio_to_video"],
      nsfw: false,
      styleTags: ["cinematic", "realistic", "motion", "seedance"],
    });
    expect(nodeType("text_to_image").nsfw).toBe(true);
    const input = nodeType("text_input");
    expect(input).not.toHaveProperty("variantId");
    expect(input.executor).toEqual({ kind: "none" });
    expect(input.styleTags).toEqual(definition("zuvi.text.input").tags);
    expect(nodeType("chinese_variant_convert").executor).toEqual({ kind: "localText", operation: "chineseVariantConversion" });
  });

  it("is built once, and only for templates whose definition is given", () => {
    expect(nodeTypesFromTemplates()).toBe(nodeTypesFromTemplates());
    const someTypes = nodeTypesFromTemplates([definition("zuvi.video.image_to_video"), definition("zuvi.text.input")]);
    expect(someTypes.map((entry) => entry.type)).toEqual(["text_input", "image_to_video", "dual_frame_to_video"]);
    expect(findNodeType("image_to_video", someTypes)).toBe(someTypes[1]);
    expect(findNodeType("minimax_h3", someTypes)).toBeUndefined();
  });

  it("finds the template of a definition by its default variant, else the definition's first", () => {
    expect(templateForDefinition("zuvi.video.image_to_video", "i2v.general.first_last_frame_a")?.templateType).toBe(
      "dual_frame_to_video",
    );
    expect(templateForDefinition("zuvi.video.image_to_video", "i2v.unknown")?.templateType).toBe("image_to_video");
    expect(templateForDefinition("zuvi.image.text_to_image", "t2i.anime.base_a")?.templateType).toBe("text_to_image");
    expect(templateForDefinition("zuvi.image.nope", undefined)).toBeUndefined();
    expect(nodeTypeForDefinition("zuvi.video.image_to_video", "i2v.general.first_last_frame_a")?.type).toBe("dual_frame_to_video");
    expect(nodeTypeForDefinition("zuvi.video.veo3_edit", null)?.type).toBe("veo3_edit_video");
    expect(nodeTemplateFor("seedance_video")?.portAliases).toEqual({ sourceImage: "reference" });
    expect(nodeTemplateFor("nope")).toBeUndefined();
  });

  it("lets the Veo3 Generate default variant turn the official fallback on", () => {
    const veo3 = definition("zuvi.video.veo3_generate");
    expect(veo3.parameters.find((parameter) => parameter.key === "official_fallback")?.defaultValue).toBe(false);
    expect(defaultVariantOf(veo3, nodeType("veo3_generate_video").variantId)?.defaults).toMatchObject({ official_fallback: true });
  });
});

describe("input profiles", () => {
  it.each<[string, string[], Record<string, unknown>, string | undefined]>([
    ["zuvi.audio.longcat_tts", [], { prompt: "Hello there" }, "text_to_speech"],
    ["zuvi.audio.longcat_tts", [], { prompt: " \n\t" }, undefined],
    ["zuvi.audio.longcat_tts", [], {}, undefined],
    ["zuvi.audio.longcat_tts", ["prompt", "templateVoice"], {}, "text_to_speech"],
    ["zuvi.video.veo3_generate", ["referenceImages"], { prompt: "" }, "first_last_frame_to_video"],
    ["zuvi.video.veo3_generate", [], { prompt: "A red kite" }, "text_to_video"],
    ["zuvi.video.image_to_video", ["sourceImage", "lastFrameImage"], {}, "image_to_video"],
    ["zuvi.video.image_to_video", ["lastFrameImage"], { prompt: "Go" }, undefined],
    ["zuvi.video.seedance", ["sourceImage", "audio"], {}, "image_to_video"],
    ["zuvi.video.seedance", ["audio"], { prompt: "" }, undefined],
    ["zuvi.image.qwen_image_2_1", [], {}, "text_or_image_to_image"],
    // A parameter stands in only for the port it names.
    ["zuvi.audio.qwen3_asr", [], { prompt: "words" }, undefined],
  ])("%s with %j connected and %j is %s", (id, connected, parameters, expected) => {
    expect(activeInputProfile(definition(id), connected, parameters)?.id).toBe(expected);
  });

  it("ignores inherited members of the parameter map", () => {
    const parameters = Object.create({ prompt: "inherited" }) as Record<string, unknown>;
    expect(activeInputProfile(definition("zuvi.audio.longcat_tts"), [], parameters)).toBeUndefined();
  });

  it.each<[unknown, boolean]>([
    [null, false],
    [undefined, false],
    ["", false],
    ["   ", false],
    ["a", true],
    [[], false],
    [["a"], true],
    [0, true],
    [false, true],
    [{}, true],
  ])("hasParameterValue(%j) is %s", (value, expected) => {
    expect(hasParameterValue(value)).toBe(expected);
  });
});

describe("camera prompts", () => {
  const still = CAMERA_PRESETS.cameraMove.find((preset) => preset.value === "static");

  it.each([
    ["", "static", `${still?.direction} ${still?.hold}`],
    ["  ", "static", `${still?.direction} ${still?.hold}`],
    ["A cat on a roof", "static", `A cat on a roof\n${still?.direction}`],
    ["A cat on a roof", "none", "A cat on a roof"],
    ["", "none", ""],
    ["A cat on a roof", "high", "A cat on a roof"],
  ])("prompt %j with %j", (prompt, value, expected) => {
    expect(cameraPrompt(prompt, CAMERA_PRESETS.cameraMove, value)).toBe(expected);
  });

  it("keeps the camera angles' hold sentences", () => {
    const high = CAMERA_PRESETS.cameraAngle.find((preset) => preset.value === "high");
    expect(cameraPrompt("", CAMERA_PRESETS.cameraAngle, "high")).toBe(
      "Raise the camera and look down at the scene from a high angle. Keep every object, person and detail in the scene the same, and keep the same light. Only the camera height and tilt change.",
    );
    expect(high?.hold.endsWith("Only the camera height and tilt change.")).toBe(true);
  });
});

describe("preview media", () => {
  it.each([
    ["zuvi.image.text_to_image", "t2i.general.natural_b", true, false],
    ["zuvi.image.text_to_image", "t2i.general.quality_b", true, false],
    ["zuvi.video.seedance", "seedance.2_0.standard", true, true],
    ["zuvi.video.image_to_video", "i2v.general.first_last_frame_a", true, true],
    ["zuvi.video.grok_imagine", "grok_imagine.1_5.video", false, false],
    ["zuvi.image.input", undefined, false, false],
  ])("%s / %s: picture %s, clip %s", (definitionId, variantId, hasPicture, hasClip) => {
    const entry = definition(definitionId);
    const variant = variantId === undefined ? undefined : getNodeVariant(definitionId, variantId);
    const preview = nodePreviewMedia(entry, variant);
    expect(preview !== undefined).toBe(hasPicture);
    expect(preview?.videoUrl !== undefined).toBe(hasClip);
    if (preview !== undefined) {
      expect(preview.imageUrl).toMatch(new RegExp(`/${variantId?.replaceAll(".", "\\.")}(-[\\w-]+)?\\.jpg$`));
    }
  });
});
