// Records for new results: a remote task's outputs, text made in the front
// end, files picked in input nodes and placeholder results. None of these
// touches the store; the run flow adds the records and stores them.

import type { MediaKind } from "../bridge";
import { isVeo3Remixable } from "./outputMetadata";
import { isMediaKind, type OutputAsset } from "./outputsStore";
import {
  DEFAULT_EXTENSIONS,
  extensionForContentType,
  mediaKindOfContentType,
  normalizeStorageUrl,
  outputFileStem,
  outputIdSuffix,
  urlExtension,
  urlFileName,
} from "./outputText";
import type { RemoteOutput, RemoteTaskResult } from "./taskResult";
import { objectOf, trimmedText, withoutUndefined, type JsonObject } from "./values";

/** What the run flow hands over about one finished node run. */
export interface OutputRunContext {
  nodeId: string;
  nodeTitle: string;
  /** The node's output type. */
  kind?: string;
  workflowPath?: string | null;
  executionRequest?: unknown;
  apiTaskPlan?: unknown;
  remoteTask: RemoteTaskResult;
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

function wordsKind(remote: RemoteOutput): MediaKind | undefined {
  const words = [remote.portId, remote.stemType, remote.label]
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

/** The first location of an output that may tell its kind by its extension. */
function outputLocation(remote: RemoteOutput): string | undefined {
  return (
    remote.extension ??
    remote.outputKey ??
    remote.key ??
    remote.outputUrl ??
    remote.outputVideoUrl ??
    remote.outputAudioUrl ??
    remote.url
  );
}

/** The media kind of a remote output (or of the task when there is none), or null when nothing tells. */
export function inferOutputKind(context: Pick<OutputRunContext, "kind" | "remoteTask">, remote?: RemoteOutput): MediaKind | null {
  if (remote !== undefined) {
    if (isMediaKind(remote.kind)) return remote.kind;
    const found =
      mediaKindOfContentType(remote.contentType ?? "") ?? extensionKind(outputLocation(remote)) ?? wordsKind(remote);
    if (found !== undefined) return found;
  } else {
    const task = context.remoteTask;
    const found = extensionKind(trimmedText(task.outputKey) ?? task.outputUrl ?? task.outputVideoUrl);
    if (found !== undefined) return found;
  }
  return isMediaKind(context.kind) ? context.kind : null;
}

function remoteOutputUrl(task: RemoteTaskResult, kind: MediaKind, remote: RemoteOutput | undefined): string | undefined {
  const own = normalizeStorageUrl(remote?.outputUrl ?? remote?.outputVideoUrl ?? remote?.outputAudioUrl ?? remote?.url);
  if (own !== undefined || kind === "text") return own;
  switch (kind) {
    case "video":
      return normalizeStorageUrl(task.outputUrl ?? task.outputVideoUrl);
    case "audio":
      return normalizeStorageUrl(task.outputUrl ?? task.resultAudioUrl);
    default:
      return normalizeStorageUrl(task.outputUrl ?? task.resultImageUrl);
  }
}

/** The `metadata` of a remote result: request, result, audio and text fields, timing and the output's own. */
export function remoteOutputMetadata(context: OutputRunContext & { outputKind: MediaKind }, remote?: RemoteOutput): JsonObject {
  const task = context.remoteTask;
  const request = task.requestPayload ?? objectOf(objectOf(objectOf(context.apiTaskPlan)?.create)?.body);
  const model = task.modelName ?? task.model ?? trimmedText(request?.model);
  const metadata: JsonObject = {
    ...(context.outputKind === "audio" ? task.audio : undefined),
    ...(context.outputKind === "text" ? { language: task.text.language, transcript: task.text.transcript } : undefined),
    ...remote?.metadata,
    ...task.timing,
    modelName: model,
    outputLabel: remote?.label,
    outputPortId: remote?.portId,
    requestPayload: request,
    resultPayload: task.resultPayload,
    stemType: remote?.stemType,
    veo3Remixable: isVeo3Remixable(request, model, { trimMode: true }),
  };
  return withoutUndefined(metadata);
}

const base36Now = (): string => Date.now().toString(36);

/** One record for a remote output (or for the task itself without one), or null when its kind is unknown. */
export function outputAssetFromRemote(context: OutputRunContext, remote?: RemoteOutput, index?: number): OutputAsset | null {
  const kind = inferOutputKind(context, remote);
  if (kind === null) return null;
  const task = context.remoteTask;
  const url = remoteOutputUrl(task, kind, remote);
  const key = remote?.outputKey ?? remote?.key ?? task.outputKey;
  // The task's own key stands for the task's single result; an element of its
  // list that has none of its own is named by the URL it is fetched from.
  const ownKey = remote === undefined ? trimmedText(task.outputKey) : (remote.outputKey ?? remote.key);
  const location = key ?? url;
  const extension =
    (location === undefined ? undefined : urlExtension(location)) ??
    extensionForContentType(remote?.contentType ?? "") ??
    remote?.extension?.replace(/^\./, "").toLowerCase() ??
    DEFAULT_EXTENSIONS[kind];
  const label = remote?.label;
  const port = remote?.portId;
  const stem = remote?.stemType;
  const suffix = port ?? stem ?? (index === undefined ? undefined : String(index + 1));
  const named = location === undefined ? undefined : urlFileName(location);
  const baseName =
    named ??
    outputFileStem(
      [context.nodeTitle, label ?? port ?? stem].filter((part) => part !== undefined).join("_"),
      kind,
      `${task.taskId}_${index ?? 0}`,
    );
  const name = baseName.includes(".") ? baseName : `${baseName}.${extension}`;
  const record: OutputAsset = {
    id: `api-output-${context.nodeId}-${task.taskId}${suffix === undefined ? "" : `-${outputIdSuffix(suffix)}`}`,
    kind,
    name,
    meta: `${context.nodeTitle}${label === undefined ? "" : ` / ${label}`} / API completed`,
    createdAt: new Date().toISOString(),
    status: "new",
    tone: kind,
    key,
    url,
    remoteSource: ownKey ?? url,
    metadata: remoteOutputMetadata({ ...context, outputKind: kind }, remote),
    modelName: task.modelName ?? task.model,
    remoteTaskId: trimmedText(task.taskId),
    externalTaskId: task.externalTaskId,
    firstFrameKey: task.firstFrameKey,
    lastFrameKey: task.lastFrameKey,
    thumbnailKey: task.thumbnailKey,
    firstFrameUrl: normalizeStorageUrl(task.firstFrameUrl),
    lastFrameUrl: normalizeStorageUrl(task.lastFrameUrl),
    thumbnailUrl: normalizeStorageUrl(task.thumbnailUrl),
  };
  return withoutUndefined(record);
}

/** The records of a finished task: one per usable remote output, or one for the task itself. */
export function outputAssetsFromRemoteTask(context: OutputRunContext): OutputAsset[] {
  const outputs = context.remoteTask.outputs;
  if (outputs.length === 0) {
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
