import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18n, translate, useSettingsTranslation } from "../../i18n";
import {
  findNodeType,
  getNodeDefinition,
  getNodeVariant,
  listNodeDefinitions,
  localizedDefinitionTitle,
  localizedInputPortLabels,
  localizedInputProfileLabel,
  localizedInstanceDescription,
  localizedInstanceTitle,
  localizedNodeDescription,
  localizedNodeTitle,
  localizedOptionHint,
  localizedOptionLabel,
  localizedOutputPortLabel,
  localizedParameterLabel,
  localizedPortLabel,
  localizedVariantDescription,
  variantTitleStandsAlone,
  type NodeDefinition,
  type NodeVariant,
  type Translator,
} from "./index";

function definition(id: string): NodeDefinition {
  const found = getNodeDefinition(id);
  if (found === undefined) throw new Error(`no definition ${id}`);
  return found;
}

function variant(definitionId: string, variantId: string): NodeVariant {
  const found = getNodeVariant(definitionId, variantId);
  if (found === undefined) throw new Error(`no variant ${variantId}`);
  return found;
}

function inputsOf(templateType: string) {
  return findNodeType(templateType)?.inputs ?? [];
}

async function inLanguage(language: string) {
  await act(async () => {
    await i18n.changeLanguage(language);
  });
}

describe("node titles and descriptions", () => {
  it.each([
    ["en", "zuvi.image.text_to_image", "t2i.general.natural_b", "Text to Image: General Natural"],
    ["en", "zuvi.video.image_to_video", "i2v.general.first_last_frame_a", "Image to Video: General First + Last Frame"],
    ["en", "zuvi.video.seedance", "seedance.2_0.standard", "Seedance 2.0 Standard"],
    ["en", "zuvi.text.grok_4_3", "grok.4_3.general", "Grok 4.3"],
    ["en", "zuvi.video.seedance", undefined, "Seedance Video"],
    ["en", "zuvi.image.input", undefined, "Image Input"],
    ["zh-Hant", "zuvi.image.text_to_image", "t2i.general.natural_b", "文生圖：通用自然"],
    ["zh-Hant", "zuvi.video.seedance", "seedance.2_0.standard", "Seedance 2.0 標準版"],
    ["zh-Hant", "zuvi.video.seedance", undefined, "Seedance 影片"],
  ])("in %s, %s with %s is %j", async (language, definitionId, variantId, expected) => {
    await inLanguage(language);
    const chosen = variantId === undefined ? undefined : variant(definitionId, variantId);
    expect(localizedNodeTitle(translate, definition(definitionId), chosen)).toBe(expected);
  });

  it("titles every generation and utility node by its variant alone except two", () => {
    const alone = listNodeDefinitions().filter(variantTitleStandsAlone).map((entry) => entry.id);
    expect(alone).toHaveLength(22);
    const composed = listNodeDefinitions()
      .filter((entry) => entry.variants.length > 0 && !variantTitleStandsAlone(entry))
      .map((entry) => entry.id);
    expect(composed).toEqual(["zuvi.image.text_to_image", "zuvi.video.image_to_video"]);
  });

  it("describes a variant by its text, else its first best use, else its title", async () => {
    const seedance = variant("zuvi.video.seedance", "seedance.2_0.standard");
    expect(localizedVariantDescription(translate, seedance)).toBe("cinematic video generation");
    expect(localizedVariantDescription(translate, { ...seedance, description: "Own words" })).toBe("Own words");
    expect(localizedVariantDescription(translate, { ...seedance, agent: { ...seedance.agent, bestFor: [] } })).toBe(
      "Seedance 2.0 Standard",
    );
    const asr = variant("zuvi.audio.qwen3_asr", "qwen3.asr");
    expect(localizedVariantDescription(translate, asr)).toBe("Speech to text in many languages, with language detection.");
    await inLanguage("zh-Hant");
    expect(localizedVariantDescription(translate, seedance)).toBe("電影感影片生成、圖片動畫與影片轉換。");
  });

  it("describes a node by its variant when it has one, else by its definition", () => {
    const asr = definition("zuvi.audio.qwen3_asr");
    expect(localizedNodeDescription(translate, asr)).toBe(
      "Transcribe speech to text with Qwen3 ASR; the detected language comes with the transcript.",
    );
    expect(asr.description).not.toBe(localizedNodeDescription(translate, asr));
    expect(localizedNodeDescription(translate, asr, variant(asr.id, "qwen3.asr"))).toBe(
      "Speech to text in many languages, with language detection.",
    );
  });

  it("labels a graph node from the catalogue, or by its stored texts when the catalogue lacks it", async () => {
    const stored = { definitionId: "zuvi.image.text_to_image", variantId: "t2i.anime.base_a", title: "old", description: "old" };
    expect(localizedInstanceTitle(translate, stored)).toBe("Text to Image: Anime");
    expect(localizedInstanceDescription(translate, stored)).toBe("anime characters");
    expect(localizedInstanceTitle(translate, { ...stored, variantId: null })).toBe("Text to Image: General Natural");
    const legacy = { definitionId: "legacy.image.tool", variantId: "x", title: "Old Tool", description: "Kept as it was" };
    expect(localizedInstanceTitle(translate, legacy)).toBe("Old Tool");
    expect(localizedInstanceDescription(translate, legacy)).toBe("Kept as it was");
    await inLanguage("zh-Hant");
    expect(localizedInstanceTitle(translate, stored)).toBe("文生圖：動漫");
  });

  it("redraws with the interface language through the component translator", async () => {
    const veo3 = definition("zuvi.video.veo3_generate");
    function Title() {
      const { t } = useSettingsTranslation();
      return <h2>{localizedNodeTitle(t, veo3, veo3.variants[0])}</h2>;
    }
    render(<Title />);
    expect(screen.getByRole("heading").textContent).toBe("Veo3.1 Fast");
    await inLanguage("zh-Hant");
    expect(screen.getByRole("heading").textContent).toBe("Veo3.1 快速");
  });
});

describe("parameter, option and profile labels", () => {
  it("looks option labels up by key parts of the parameter and the value", async () => {
    const asked: string[] = [];
    const recording: Translator = (key, options) => {
      asked.push(key);
      return options.defaultValue;
    };
    const targetLanguage = definition("zuvi.text.grok_translate").parameters.find((entry) => entry.key === "targetLanguage");
    if (targetLanguage?.type !== "select") throw new Error("targetLanguage is a select");
    const chinese = targetLanguage.options.find((option) => option.value === "Traditional Chinese");
    if (chinese === undefined) throw new Error("no Traditional Chinese option");
    expect(localizedOptionLabel(recording, "targetLanguage", chinese)).toBe("Traditional Chinese");
    expect(asked).toEqual(["nodes.parameterOptions.targetLanguage.Traditional_Chinese"]);
    await inLanguage("zh-Hant");
    expect(localizedOptionLabel(translate, "targetLanguage", chinese)).toBe("繁體中文");
    expect(localizedOptionLabel(translate, "sound_type", { value: "one-shot", label: "One-shot" })).toBe("單次");
    expect(localizedOptionLabel(translate, "size", { value: "16:9", label: "16:9" })).toBe("16:9");
  });

  it("gives an option hint only where one is written", async () => {
    expect(localizedOptionHint(translate, "cameraMove", "orbit_left")).toBe("Works best with one clear main subject.");
    expect(localizedOptionHint(translate, "cameraMove", "static")).toBe("");
    await inLanguage("zh-Hant");
    expect(localizedOptionHint(translate, "cameraAngle", "push_in")).toBe("主體填滿畫面時，細節可能變得較柔和。");
    expect(localizedOptionHint(translate, "cameraAngle", "high")).toBe("");
  });

  it("falls back to the catalogue's parameter and profile labels in English only", async () => {
    const longcat = definition("zuvi.audio.longcat_tts");
    const [prompt] = longcat.parameters;
    const [textToSpeech] = longcat.inputProfiles;
    if (prompt === undefined || textToSpeech === undefined) throw new Error("LongCat has a prompt and profiles");
    expect(localizedParameterLabel(translate, prompt)).toBe("Text");
    expect(localizedInputProfileLabel(translate, textToSpeech)).toBe("Text to Speech");
    expect(localizedParameterLabel(translate, { key: "top_k", label: "ignored" })).toBe("Top K");
    await inLanguage("zh-Hant");
    expect(localizedParameterLabel(translate, prompt)).toBe("提示詞");
    expect(localizedInputProfileLabel(translate, textToSpeech)).toBe("文字轉語音");
  });
});

describe("port labels", () => {
  it.each([
    ["en", "minimax_h3", ["First Frame Output", "Video Output", "Last Frame Output"]],
    ["en", "suno_stem_split", ["Vocals Output", "Instrumental Output"]],
    ["en", "qwen3_asr", ["Text Output"]],
    ["zh-Hant", "minimax_h3", ["首幀輸出", "影片輸出", "尾幀輸出"]],
  ])("in %s the outputs of %s read %j", async (language, templateType, expected) => {
    await inLanguage(language);
    const outputs = findNodeType(templateType)?.outputs ?? [];
    expect(outputs.map((port) => localizedOutputPortLabel(translate, port))).toEqual(expected);
  });

  it.each([
    ["en", "seedance_video", "reference", "Image Reference"],
    ["en", "seedance_video", "lastFrameImage", "Last"],
    ["en", "qwen_image_2_1", "sourceImages.2", "Image Input 2"],
    ["en", "longcat_tts", "prompt", "Text"],
    ["en", "image_output", "image", "Image"],
    ["en", "veo3_edit_video", "sourceVideo", "Video Reference"],
    ["zh-Hant", "seedance_video", "lastFrameImage", "尾幀圖片"],
    ["zh-Hant", "longcat_tts", "prompt", "提示詞"],
    ["zh-Hant", "image_output", "image", "圖片"],
    ["zh-Hant", "minimax_h3", "referenceAudio", "參考音訊 1"],
  ])("in %s the port %s / %s reads %j", async (language, templateType, handle, expected) => {
    await inLanguage(language);
    const port = inputsOf(templateType).find((entry) => entry.id === handle);
    if (port === undefined) throw new Error(`no port ${handle}`);
    expect(localizedPortLabel(translate, port)).toBe(expected);
  });

  it.each([
    ["en", "minimax_h3", ["Prompt", "Image Input 1", "Image Input 2", "Audio Input"]],
    ["en", "seedance_video", ["Prompt", "Image Input 1", "Image Input 2", "Video Input", "Audio Input"]],
    ["en", "index_tts_2_audio", ["Text", "Template Voice", "Emotion Reference"]],
    ["en", "veo3_edit_video", ["Veo3 Video Input", "Prompt"]],
    ["en", "dual_frame_to_video", ["Image Input 1", "Image Input 2", "Prompt"]],
    ["zh-Hant", "minimax_h3", ["提示詞", "圖片輸入 1", "圖片輸入 2", "音訊輸入"]],
    ["zh-Hant", "index_tts_2_audio", ["提示詞", "範本聲音", "情緒參考"]],
  ])("in %s the inputs of %s read %j", async (language, templateType, expected) => {
    await inLanguage(language);
    expect(localizedInputPortLabels(translate, inputsOf(templateType))).toEqual(expected);
  });

  it("shows the catalogue's title where English has no text of its own", () => {
    const seedance = definition("zuvi.video.seedance");
    expect(i18n.exists("nodes.definitions.zuvi_video_seedance.title", { lng: "en", fallbackLng: false })).toBe(false);
    expect(localizedDefinitionTitle(translate, seedance)).toBe("Seedance Video");
  });
});
