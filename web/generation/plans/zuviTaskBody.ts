// The body of a task on the own GPU task service. Its workflows take images
// from the cloud gallery by key, audio by URL, and their tuning values in
// `params` under the names the workflow reads.

import { CAMERA_PRESETS, cameraPrompt } from "../catalogue";
import { convertChineseVariant, type ExecutionRequest } from "../request";
import { inputsOfKind, urlsOf } from "./inputs";
import { qwenImageSize } from "./qwenImageSize";
import { textOf } from "./readers";
import type { PlanBody, PlanCall, PlanInput } from "./types";

const QWEN_IMAGE = "t2i_qwen_image_2_1_base_nsfw_a";
const MINIMAX_H3 = "i2v_minimax_h3_base_nsfw_a";
const TTS_VECTOR = "tts_indextts2_vector";
const TTS_AUDIO = "tts_indextts2_audio";
const TWO_IMAGES = "_input_2";
const ONE_IMAGE = "_input_1";

const SPEECH_SETTINGS = [
  "mode",
  "do_sample_mode",
  "temperature",
  "top_p",
  "top_k",
  "num_beams",
  "repetition_penalty",
  "length_penalty",
  "max_mel_tokens",
  "max_tokens_per_sentence",
  "seed",
];
const PARAM_KEYS: Readonly<Record<string, readonly string[]>> = {
  [QWEN_IMAGE]: ["input_steps", "input_cfg", "input_negative_prompt", "seed"],
  [MINIMAX_H3]: ["seed"],
  [TTS_VECTOR]: [...SPEECH_SETTINGS, "happy", "angry", "sad", "fear", "hate", "low", "surprise", "neutral"],
  [TTS_AUDIO]: [...SPEECH_SETTINGS, "emotion_weight"],
};

export const NO_TEMPLATE_VOICE_WARNING = "Index TTS 2 requires a completed template voice audio input.";
export const NO_EMOTION_REFERENCE_WARNING = "Index TTS 2 Emotion Reference requires a completed reference emotion audio input.";

const isSpeech = (workflow: string) => workflow === TTS_VECTOR || workflow === TTS_AUDIO;

/** What tells two gallery images apart: the key, else the record's id or URL. */
function identityOf(input: PlanInput | undefined): string {
  const asset = input?.asset;
  return [asset?.key, asset?.id, asset?.url, input?.assetId].find((value) => typeof value === "string" && value !== "") ?? "";
}

/**
 * A first + last frame workflow given the same picture twice runs its
 * single-image form instead: the two-frame form would render a still clip.
 */
function usedImages(workflow: string, images: PlanInput[]): { workflow: string; images: PlanInput[] } {
  if (!workflow.includes(TWO_IMAGES) || images.length < 2) return { workflow, images };
  const first = images.find((input) => input.binding.targetPortId === "sourceImage") ?? images[0];
  const last = images.find((input) => input.binding.targetPortId === "lastFrameImage") ?? images[1];
  const [firstId, lastId] = [identityOf(first), identityOf(last)];
  if (firstId === "" || firstId !== lastId) return { workflow, images };
  return { workflow: workflow.replace(TWO_IMAGES, ONE_IMAGE), images: images.slice(0, 1) };
}

function speechAudioUrls(workflow: string, audio: PlanInput[]): string[] {
  if (!isSpeech(workflow)) return urlsOf(audio);
  const on = (portId: string) => urlsOf(audio.filter((input) => input.binding.targetPortId === portId));
  return workflow === TTS_AUDIO ? [...on("templateVoice"), ...on("emotionReference")] : on("templateVoice");
}

function speechWarnings(workflow: string, audioUrls: readonly string[]): string[] {
  const warnings: string[] = [];
  if (!isSpeech(workflow)) return warnings;
  if (audioUrls.length === 0) warnings.push(NO_TEMPLATE_VOICE_WARNING);
  if (workflow === TTS_AUDIO && audioUrls.length < 2) warnings.push(NO_EMOTION_REFERENCE_WARNING);
  return warnings;
}

function promptFor(workflow: string, parameters: Readonly<Record<string, unknown>>, imageCount: number): string {
  const prompt = textOf(parameters, "prompt", "");
  if (workflow === QWEN_IMAGE && imageCount > 0) {
    return cameraPrompt(prompt, CAMERA_PRESETS.cameraAngle, textOf(parameters, "cameraAngle", ""));
  }
  if (workflow === MINIMAX_H3) return cameraPrompt(prompt, CAMERA_PRESETS.cameraMove, textOf(parameters, "cameraMove", ""));
  // The speech models read Simplified Chinese.
  if (isSpeech(workflow)) return convertChineseVariant(prompt, "traditional_to_simplified");
  return prompt;
}

function copiedParam(value: unknown): unknown {
  if (typeof value === "string") return value.trim() === "" ? undefined : value.trim();
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  return typeof value === "boolean" ? value : undefined;
}

/** 0 for none; else the 1-based place of the used image on the chosen handle, 0 when none is there. */
function frameIndex(source: string, images: readonly PlanInput[]): number {
  if (source === "0") return 0;
  return images.findIndex((input) => (input.binding.targetHandleId || input.binding.targetPortId) === source) + 1;
}

function paramsFor(workflow: string, parameters: Readonly<Record<string, unknown>>, images: readonly PlanInput[]): PlanBody {
  const params: PlanBody = {};
  if (workflow === QWEN_IMAGE) {
    params.input_reference_resolution = 0;
    params.input_max_size = qwenImageSize(
      textOf(parameters, "resolution", "720p"),
      textOf(parameters, "aspectRatio", "16:9"),
    ).maxSize;
  }
  for (const key of PARAM_KEYS[workflow] ?? []) {
    const value = copiedParam(parameters[key]);
    if (value === undefined) continue;
    params[key === "seed" && typeof value !== "boolean" ? "input_seed" : key] = value;
  }
  if (workflow === MINIMAX_H3) {
    params.input_first_frame_index = frameIndex(textOf(parameters, "firstFrameSource", "0"), images);
    params.input_last_frame_index = frameIndex(textOf(parameters, "lastFrameSource", "0"), images);
  }
  return params;
}

/** Two frames when the workflow says so by name, else when the images together count two or more. */
function isDual(workflow: string, request: ExecutionRequest): boolean {
  if (workflow.includes(TWO_IMAGES)) return true;
  if (workflow.includes(ONE_IMAGE)) return false;
  const imageBindings = request.inputBindings.filter((binding) => binding.kind === "image");
  return imageBindings.reduce((count, binding) => count + Math.max(1, binding.sourceOutputAssetIds.length), 0) >= 2;
}

const PREFIX_TYPES: readonly [string, string][] = [
  ["t2i_", "text_to_image"],
  ["i2i_", "image_to_image"],
  ["t2v_", "text_to_video"],
  ["tts_", "text_to_audio"],
  ["asr_", "audio_to_text"],
];

export function zuviTaskType(workflow: string, request: ExecutionRequest): string {
  const bound = (kind: string) => request.inputBindings.some((binding) => binding.kind === kind);
  const hasImages = request.inputBindings.some((binding) => binding.kind === "image" && binding.sourceOutputAssetIds.length > 0);
  if (workflow === QWEN_IMAGE) return hasImages ? "image_to_image" : "text_to_image";
  if (workflow === MINIMAX_H3) return hasImages ? "image_to_video" : "text_to_video";
  if (workflow.startsWith("i2v_")) return isDual(workflow, request) ? "dual_frame_to_video" : "image_to_video";
  const byPrefix = PREFIX_TYPES.find(([prefix]) => workflow.startsWith(prefix));
  if (byPrefix) return byPrefix[1];
  switch (request.definition.outputKind) {
    case "image":
      return bound("image") ? "image_to_image" : "text_to_image";
    case "video":
      if (!bound("image")) return "text_to_video";
      return isDual(workflow, request) ? "dual_frame_to_video" : "image_to_video";
    case "audio":
      return "text_to_audio";
    case "text":
      if (bound("audio")) return "audio_to_text";
  }
  throw new Error(`Cannot derive ZUVI task type for workflow: ${workflow}`);
}

export interface ZuviTaskCalls {
  create: PlanCall;
  submitFromGallery?: PlanCall;
  warnings: string[];
}

export function zuviTaskCalls(request: ExecutionRequest, workflowName: string, inputs: readonly PlanInput[]): ZuviTaskCalls {
  const { parameters } = request;
  const { workflow, images } = usedImages(workflowName, inputsOfKind(inputs, "image"));
  const galleryKeys = images.map((input) => input.asset?.key || null);
  const audioUrls = speechAudioUrls(workflow, inputsOfKind(inputs, "audio"));
  const params = paramsFor(workflow, parameters, images);
  const duration = textOf(parameters, "duration", textOf(parameters, "input_duration", "5"));
  const resolution = textOf(parameters, "resolution", "720p");

  const body: PlanBody = {
    aspectRatio: textOf(parameters, "aspectRatio", textOf(parameters, "size", "default")),
    duration,
    imageCount: images.length,
    ...(audioUrls.length > 0 ? { inputAudioUrls: audioUrls } : {}),
    ...(Object.keys(params).length > 0 ? { params } : {}),
    prompt: promptFor(workflow, parameters, images.length),
    resolution,
    type: zuviTaskType(workflow, request),
    workflow,
  };
  if (workflow.startsWith("asr_")) {
    body.language = textOf(parameters, "language", "Auto");
    body.modelName = textOf(parameters, "modelName", textOf(parameters, "model", "Qwen3-ASR-1.7B"));
  }

  const calls: ZuviTaskCalls = { create: { method: "POST", path: "/ai/tasks", body }, warnings: speechWarnings(workflow, audioUrls) };
  if (galleryKeys.some((key) => key !== null)) {
    calls.submitFromGallery = {
      method: "POST",
      path: "{taskPath}/submit-from-gallery",
      body: { duration, resolution, sourceKeys: galleryKeys },
    };
  }
  return calls;
}
