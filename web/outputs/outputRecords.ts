// Records for new results: a remote task's outputs, text made in the front
// end, files picked in input nodes and placeholder results. None of these
// touches the store; the run flow adds the records and stores them.

import type { MediaKind } from "../bridge";
import { taskTimingMetadata } from "../model";
import { audioMetadataOf } from "./audioMetadata";
import { isVeo3Remixable } from "./outputMetadata";
import { isMediaKind, type OutputAsset } from "./outputsStore";
import {
  DEFAULT_EXTENSIONS,
  audioUrlFromResult,
  extensionForContentType,
  firstText,
  firstUrl,
  imageUrlFromResult,
  mediaKindOfContentType,
  normalizeStorageUrl,
  outputFileStem,
  outputIdSuffix,
  urlExtension,
  urlFileName,
} from "./outputText";
import { firstObject, objectOf, trimmedText, withoutUndefined, type JsonObject } from "./values";

/** What the run flow hands over about one finished node run. */
export interface OutputRunContext {
  nodeId: string;
  nodeTitle: string;
  /** The node's output type. */
  kind?: string;
  workflowPath?: string | null;
  executionRequest?: unknown;
  apiTaskPlan?: unknown;
  remoteTask: JsonObject;
}

const EXTENSION_KINDS: Readonly<Record<string, MediaKind>> = {
  jpg: "image",
  jpeg: "image",
  png: "image",
  webp: "image",
  gif: "image",
  bmp: "image",
  mp4: "video",
  webm: "video",
  mov: "video",
  mkv: "video",
  avi: "video",
  mp3: "audio",
  m4a: "audio",
  aac: "audio",
  flac: "audio",
  ogg: "audio",
  wav: "audio",
  txt: "text",
  json: "text",
  srt: "text",
  vtt: "text",
};

function extensionKind(text: string | undefined): MediaKind | undefined {
  if (text === undefined) return undefined;
  const extension = urlExtension(text) ?? text.replace(/^\./, "").toLowerCase();
  return EXTENSION_KINDS[extension];
}

function wordsKind(remote: JsonObject): MediaKind | undefined {
  const words = [remote.portId, remote.stemType, remote.label]
    .map(trimmedText)
    .filter((word) => word !== undefined)
    .join(" ")
    .trim()
    .toLowerCase()
    .replace(/[\s-]+/g, "_");
  const parts = new Set(words.split("_"));
  const anywhere = (...needles: string[]) => needles.some((needle) => words.includes(needle));
  if (parts.has("video") || anywhere("movie", "clip")) return "video";
  if (parts.has("audio") || anywhere("voice", "vocal", "instrumental", "accompaniment", "music")) return "audio";
  if (parts.has("text") || anywhere("transcript", "subtitle", "caption")) return "text";
  if (parts.has("image") || anywhere("frame", "thumbnail", "poster", "first", "last")) return "image";
  return undefined;
}

const LOCATION_MEMBERS = ["extension", "outputKey", "key", "outputUrl", "outputVideoUrl", "outputAudioUrl", "url"];

/** The media kind of a remote output (or of the task when there is none), or null when nothing tells. */
export function inferOutputKind(context: Pick<OutputRunContext, "kind" | "remoteTask">, remote?: JsonObject): MediaKind | null {
  if (remote !== undefined) {
    const own = typeof remote.kind === "string" ? remote.kind.trim().toLowerCase() : undefined;
    if (isMediaKind(own)) return own;
    const found =
      mediaKindOfContentType(trimmedText(remote.contentType) ?? "") ??
      extensionKind(LOCATION_MEMBERS.map((name) => trimmedText(remote[name])).find((text) => text !== undefined)) ??
      wordsKind(remote);
    if (found !== undefined) return found;
  } else {
    const task = context.remoteTask;
    const location = trimmedText(task.outputKey) ?? trimmedText(task.outputUrl) ?? trimmedText(task.outputVideoUrl);
    const found = extensionKind(location);
    if (found !== undefined) return found;
  }
  return isMediaKind(context.kind) ? context.kind : null;
}

function remoteOutputUrl(task: JsonObject, kind: MediaKind, remote: JsonObject): string | undefined {
  const own = normalizeStorageUrl(
    [remote.outputUrl, remote.outputVideoUrl, remote.outputAudioUrl, remote.url].map(trimmedText).find(Boolean),
  );
  if (own !== undefined || kind === "text") return own;
  const outputUrl = trimmedText(task.outputUrl);
  switch (kind) {
    case "video":
      return normalizeStorageUrl(outputUrl ?? trimmedText(task.outputVideoUrl));
    case "audio":
      return normalizeStorageUrl(outputUrl ?? audioUrlFromResult(task.result));
    default:
      return normalizeStorageUrl(outputUrl ?? firstUrl(task.imageUrls) ?? imageUrlFromResult(task.result));
  }
}

/** The `metadata` of a remote result: request, result, audio and text fields, timing and the output's own. */
export function remoteOutputMetadata(
  context: OutputRunContext & { outputKind: MediaKind },
  remote: JsonObject = {},
): JsonObject {
  const task = context.remoteTask;
  const request = objectOf(task.requestPayload) ?? objectOf(objectOf(objectOf(context.apiTaskPlan)?.create)?.body);
  const model = trimmedText(task.modelName) ?? trimmedText(task.model) ?? trimmedText(request?.model);
  const result = objectOf(task.resultPayload);
  const own = objectOf(remote.metadata);
  const meta = firstObject(task.metadata, result?.metadata, objectOf(result?.data)?.metadata);
  const audio =
    context.outputKind === "audio"
      ? audioMetadataOf({ metadata: meta, result: task.result, resultPayload: result })
      : undefined;
  const text =
    context.outputKind === "text"
      ? {
          language: firstText(
            task.outputLanguage,
            result?.outputLanguage,
            result?.output_language,
            objectOf(task.metadata)?.language,
            meta?.language,
          ),
          transcript: firstText(task.outputText, result?.outputText, result?.output_text, task.result, result),
        }
      : undefined;
  const metadata: JsonObject = {
    ...audio,
    ...text,
    ...own,
    ...taskTimingMetadata(result),
    modelName: model,
    outputLabel: trimmedText(remote.label),
    outputPortId: trimmedText(remote.portId),
    requestPayload: request,
    resultPayload: result,
    stemType: trimmedText(remote.stemType),
    veo3Remixable: isVeo3Remixable(request, model, { trimMode: true }),
  };
  return withoutUndefined(metadata);
}

const base36Now = (): string => Date.now().toString(36);

/** One record for a remote output (or for the task itself without one), or null when its kind is unknown. */
export function outputAssetFromRemote(context: OutputRunContext, remote?: JsonObject, index?: number): OutputAsset | null {
  const kind = inferOutputKind(context, remote);
  if (kind === null) return null;
  const task = context.remoteTask;
  const own = remote ?? {};
  const url = remoteOutputUrl(task, kind, own);
  const key = trimmedText(own.outputKey) ?? trimmedText(own.key) ?? (typeof task.outputKey === "string" ? task.outputKey : undefined);
  const location = key ?? url;
  const extension =
    (location === undefined ? undefined : urlExtension(location)) ??
    extensionForContentType(trimmedText(own.contentType) ?? "") ??
    trimmedText(own.extension)?.replace(/^\./, "").toLowerCase() ??
    DEFAULT_EXTENSIONS[kind];
  const label = trimmedText(own.label);
  const port = trimmedText(own.portId);
  const stem = trimmedText(own.stemType);
  const suffix = port ?? stem ?? (index === undefined ? undefined : String(index + 1));
  const taskId = String(task.taskId ?? "");
  const named = location === undefined ? undefined : urlFileName(location);
  const baseName =
    named ??
    outputFileStem(
      [context.nodeTitle, label ?? port ?? stem].filter((part) => part !== undefined).join("_"),
      kind,
      `${taskId}_${index ?? 0}`,
    );
  const name = baseName.includes(".") ? baseName : `${baseName}.${extension}`;
  const record: OutputAsset = {
    id: `api-output-${context.nodeId}-${taskId}${suffix === undefined ? "" : `-${outputIdSuffix(suffix)}`}`,
    kind,
    name,
    meta: `${context.nodeTitle}${label === undefined ? "" : ` / ${label}`} / API completed`,
    createdAt: new Date().toISOString(),
    status: "new",
    tone: kind,
    key,
    url,
    metadata: remoteOutputMetadata({ ...context, outputKind: kind }, own),
    modelName: trimmedText(task.modelName) ?? trimmedText(task.model),
    remoteTaskId: trimmedText(task.taskId),
    externalTaskId: trimmedText(task.externalTaskId),
    firstFrameKey: trimmedText(task.firstFrameKey),
    lastFrameKey: trimmedText(task.lastFrameKey),
    thumbnailKey: trimmedText(task.thumbnailKey),
    firstFrameUrl: normalizeStorageUrl(trimmedText(task.firstFrameUrl)),
    lastFrameUrl: normalizeStorageUrl(trimmedText(task.lastFrameUrl)),
    thumbnailUrl: normalizeStorageUrl(trimmedText(task.thumbnailUrl)),
  };
  return withoutUndefined(record);
}

function remoteOutputsOf(task: JsonObject): JsonObject[] | undefined {
  const list = Array.isArray(task.outputs) ? task.outputs : objectOf(task.resultPayload)?.outputs;
  if (!Array.isArray(list)) return undefined;
  return (list as unknown[]).map(objectOf).filter((output): output is JsonObject => output !== undefined);
}

/** The records of a finished task: one per usable remote output, or one for the task itself. */
export function outputAssetsFromRemoteTask(context: OutputRunContext): OutputAsset[] {
  const outputs = remoteOutputsOf(context.remoteTask);
  if (outputs === undefined || outputs.length === 0) {
    const record = outputAssetFromRemote(context);
    return record === null ? [] : [record];
  }
  return outputs
    .map((output, index) => outputAssetFromRemote(context, output, index))
    .filter((record): record is OutputAsset => record !== null);
}

export interface LocalTextOutputOptions {
  inputText?: string;
  language?: string;
  metadata?: JsonObject;
  nodeId: string;
  nodeTitle: string;
  operation: string;
  text: string;
}

export function createLocalTextOutputAsset(options: LocalTextOutputOptions): OutputAsset {
  const t36 = base36Now();
  return withoutUndefined({
    id: `local-text-output-${options.nodeId}-${t36}`,
    kind: "text",
    name: `${outputFileStem(options.nodeTitle, "text", t36)}.txt`,
    meta: `${options.nodeTitle} / local text`,
    createdAt: new Date().toISOString(),
    status: "new",
    tone: "text",
    remoteStatus: "local-only",
    metadata: {
      ...options.metadata,
      inputText: options.inputText,
      language: options.language,
      localOperation: options.operation,
      outputText: options.text,
      output_text: options.text,
      text: options.text,
      transcript: options.text,
    },
  });
}

export interface InputOutputOptions {
  file: { name: string; path: string; sizeBytes: number };
  metadata?: Partial<OutputAsset> | null;
  nodeId: string;
  nodeTitle: string;
  previewUrl?: string;
}

/** The record of a file picked in an image, video or audio input node. */
export function createInputOutputAsset(kind: "image" | "video" | "audio", options: InputOutputOptions): OutputAsset {
  const found = options.metadata ?? {};
  const recovered = found.externalTaskId !== undefined ? " / recovered metadata" : "";
  return withoutUndefined({
    ...found,
    id: `input-output-${options.nodeId}-${base36Now()}`,
    kind,
    name: options.file.name,
    meta: `${options.nodeTitle} / local ${kind}${recovered}`,
    createdAt: new Date().toISOString(),
    status: "new",
    tone: kind,
    path: options.file.path,
    sizeBytes: options.file.sizeBytes,
    url: options.previewUrl,
    remoteStatus: found.remoteStatus ?? "local-only",
  });
}

export interface MockOutputOptions {
  kind: string;
  nodeId: string;
  nodeTitle: string;
}

/** The placeholder result of a node that has no executor. */
export function createMockOutputAsset(options: MockOutputOptions): OutputAsset | null {
  if (!isMediaKind(options.kind)) return null;
  const kind = options.kind;
  const t36 = base36Now();
  return withoutUndefined({
    id: `mock-output-${options.nodeId}-${t36}`,
    kind,
    name: `${outputFileStem(options.nodeTitle, kind, t36)}.${DEFAULT_EXTENSIONS[kind]}`,
    meta: `${options.nodeTitle} / mock ${kind}`,
    createdAt: new Date().toISOString(),
    status: "new",
    tone: kind,
    metadata: kind === "text" ? { transcript: "Mock transcription text" } : undefined,
  });
}
