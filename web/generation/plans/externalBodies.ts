// Bodies of outside models' image, audio and text tasks. Each reads the
// request against its own table of members; the video body has its own module.

import { withoutUndefined } from "../../bridge";
import type { ExternalExecutorKind } from "../catalogue";
import type { ExecutionRequest } from "../request";
import { inputsOfKind, urlsOfKind } from "./inputs";
import { flagOf, objectOr, optionalNumberOf, optionalTrimmedText, textOf } from "./readers";
import type { PlanBody, PlanInput } from "./types";

type External = { model: string; service: string };

/** The outside model a body is for; a request of another executor has no such body. */
function externalOf(request: ExecutionRequest, kind: ExternalExecutorKind, medium: string): External {
  const { executor } = request;
  if (executor.kind !== kind) throw new Error(`Invalid executor for external ${medium} payload.`);
  return executor;
}

// ------------------------------------------------------------------ image

const GPT_IMAGE_SIZES = new Set(["auto", "1:1", "3:2", "2:3", "4:3", "3:4", "5:4", "4:5", "16:9", "9:16", "2:1", "1:2", "3:1", "1:3", "21:9", "9:21"]);
const GPT_IMAGE_RESOLUTIONS = new Set(["1k", "2k", "4k"]);

export function externalImageBody(request: ExecutionRequest, inputs: readonly PlanInput[]): PlanBody {
  const { model, service } = externalOf(request, "externalImage", "image");
  const { parameters } = request;
  const imageUrls = urlsOfKind(inputs, "image");
  let size = textOf(parameters, "size", textOf(parameters, "aspectRatio", "1:1"));
  let resolution = textOf(parameters, "resolution", "1k");
  // This model refuses sizes outside its own list instead of choosing the nearest.
  if (model.toLowerCase().includes("gpt-image-2")) {
    size = size.trim().toLowerCase();
    if (!GPT_IMAGE_SIZES.has(size) && !/^\d+x\d+$/.test(size)) size = "1:1";
    resolution = resolution.trim().toLowerCase();
    if (!GPT_IMAGE_RESOLUTIONS.has(resolution)) resolution = "1k";
  }
  return {
    inputImageUrls: imageUrls.length > 0 ? imageUrls : null,
    model,
    n: 1,
    prompt: textOf(parameters, "prompt", ""),
    service,
    size,
    resolution,
  };
}

// ------------------------------------------------------------------ audio

const AUDIO_OPERATIONS: Readonly<Record<string, string>> = {
  "zuvi.audio.suno_sound_effect": "sound",
  "zuvi.audio.suno_cover": "cover",
  "zuvi.audio.suno_add_vocals": "add_vocals",
  "zuvi.audio.suno_stem_split": "stem_split",
};
const SPLIT_OPERATIONS = new Set(["stem_split", "stems", "stems_all", "stemsall"]);

const filledText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

/**
 * A song the provider made itself, and not one of its split stems: only such
 * a song can be covered or split again by its task id.
 */
function isSunoSong(input: PlanInput): boolean {
  const asset = input.asset;
  if (!asset?.url || !asset.externalTaskId || asset.kind !== "audio") return false;
  const metadata = objectOr(asset.metadata);
  const operation = typeof metadata.sourceOperation === "string" ? metadata.sourceOperation.toLowerCase().replace("-", "_") : "";
  if (SPLIT_OPERATIONS.has(operation)) return false;
  const payload = objectOr(metadata.requestPayload);
  const makers = [asset.modelName, metadata.modelName, metadata.providerModel, metadata.provider, payload.model, payload.service].filter(filledText);
  return makers.length === 0 || makers.some((maker) => maker.toLowerCase().includes("suno"));
}

function audioIndexOf(metadata: Record<string, unknown>): number | undefined {
  const index = optionalNumberOf(metadata, "audioIndex") ?? optionalNumberOf(metadata, "audio_index");
  return index !== undefined && index > 0 ? Math.round(index) : undefined;
}

export function externalAudioBody(request: ExecutionRequest, inputs: readonly PlanInput[]): PlanBody {
  const { model, service } = externalOf(request, "externalAudio", "audio");
  const { parameters } = request;
  const operation = AUDIO_OPERATIONS[request.definition.id] ?? "music";
  const source = operation === "cover" || operation === "stem_split" ? inputsOfKind(inputs, "audio").find(isSunoSong) : undefined;
  const mode = operation === "add_vocals" ? textOf(parameters, "vocal_mode", "guide") : textOf(parameters, "music_mode", "inspiration");
  const musicKey = textOf(parameters, "music_key", "auto");
  const gender = parameters.vocal_gender;

  return withoutUndefined<PlanBody>({
    audio_weight: optionalNumberOf(parameters, "audio_weight"),
    style_weight: optionalNumberOf(parameters, "style_weight"),
    weirdness_constraint: optionalNumberOf(parameters, "weirdness_constraint"),
    auto_lyrics: flagOf(parameters, "auto_lyrics"),
    mode,
    custom: operation === "music" ? mode === "custom_lyrics" : undefined,
    instrumental: operation === "music" ? mode === "instrumental" : undefined,
    bpm: operation === "sound" ? optionalNumberOf(parameters, "bpm") : undefined,
    key: operation === "sound" && musicKey !== "auto" ? musicKey : undefined,
    sound_type: operation === "sound" ? (textOf(parameters, "sound_type", "") === "loop" ? "loop" : "one-shot") : undefined,
    inputAudioUrls: urlsOfKind(inputs, "audio"),
    model,
    service,
    operation,
    prompt: textOf(parameters, "prompt", ""),
    negative_tags: optionalTrimmedText(parameters, "negative_tags"),
    style: optionalTrimmedText(parameters, "style"),
    title: optionalTrimmedText(parameters, "title"),
    sourceAudioIndex: source ? audioIndexOf(objectOr(source.asset?.metadata)) : undefined,
    sourceTaskId: source?.asset?.externalTaskId,
    type: "audio_generation",
    version: textOf(parameters, "version", "v6"),
    vocal_gender: gender === "Female" || gender === "Male" ? gender : undefined,
  });
}

// ------------------------------------------------------------------ text

const CHAT_DEFINITIONS = new Set(["zuvi.text.grok_4_3", "zuvi.text.gpt_5_5"]);

const MODE_LINES: Readonly<Record<string, string>> = {
  faithful: "Prefer faithful meaning and preserve technical terms exactly when appropriate.",
  literal: "Use a literal translation and keep the source sentence structure where possible.",
  subtitle: "Optimize the translation for concise subtitles and spoken dialogue.",
};

function translationSystemPrompt(source: string | undefined, target: string, mode: string, preserveFormatting: boolean | undefined): string {
  return [
    "You are a professional translation engine for an AI film production tool.",
    `Translate the user's text from ${source ?? "the detected source language"} into ${target}.`,
    MODE_LINES[mode] ?? "Use natural, fluent wording while preserving the original meaning.",
    preserveFormatting === false
      ? "You may reflow the text naturally when it improves readability."
      : "Preserve line breaks, numbering, punctuation, and formatting as much as possible.",
    "Return only the translated text. Do not add explanations, markdown fences, or notes.",
  ].join("\n");
}

export function externalTextBody(request: ExecutionRequest, inputs: readonly PlanInput[]): PlanBody {
  const { model, service } = externalOf(request, "externalText", "text");
  const { parameters } = request;
  const prompt = textOf(parameters, "prompt", "");
  const imageUrls = urlsOfKind(inputs, "image");
  const common: PlanBody = {
    ...(imageUrls.length > 0 ? { inputImageUrls: imageUrls } : {}),
    inputText: prompt,
    model,
    prompt,
    service: service.trim() === "" ? "apimart" : service,
    type: "text_generation",
  };
  if (CHAT_DEFINITIONS.has(request.definition.id)) {
    return withoutUndefined<PlanBody>({ ...common, operation: "chat", systemPrompt: optionalTrimmedText(parameters, "systemPrompt") });
  }
  const sourceLanguage = optionalTrimmedText(parameters, "sourceLanguage");
  const source = sourceLanguage === "auto" ? undefined : sourceLanguage;
  const targetLanguage = textOf(parameters, "targetLanguage", "Traditional Chinese");
  const translationMode = textOf(parameters, "translationMode", "natural");
  const preserveFormatting = flagOf(parameters, "preserveFormatting");
  return withoutUndefined<PlanBody>({
    ...common,
    operation: "translation",
    sourceLanguage: source,
    targetLanguage,
    translationMode,
    preserveFormatting,
    systemPrompt: translationSystemPrompt(source, targetLanguage, translationMode, preserveFormatting),
  });
}

