// A finished remote task as the output records read it. The service answers
// with a loose object whose result members come in several shapes (a URL or
// a list of them, a text or an object holding one, music answers nested at
// any depth); they are read here once, and every later step reads the typed
// members. The reply itself is kept whole in `raw`: it is stored as it came
// in each output's metadata document, unknown members included.

import type { TaskTimingFields } from "../model";
import { taskTimingMetadata } from "../model";
import { audioMetadataOf, type AudioMetadata } from "./audioMetadata";
import { audioUrlFromResult, firstText, firstUrl, imageUrlFromResult } from "./outputText";
import { firstObject, objectOf, trimmedText, withoutUndefined, type JsonObject } from "./values";

/** One element of a task's `outputs`: each text member trimmed, blank ones absent. */
export interface RemoteOutput {
  /** Trimmed and lower-cased, so that " Video " reads as a media kind. */
  kind?: string;
  contentType?: string;
  extension?: string;
  outputKey?: string;
  key?: string;
  outputUrl?: string;
  outputVideoUrl?: string;
  outputAudioUrl?: string;
  url?: string;
  portId?: string;
  stemType?: string;
  label?: string;
  metadata?: JsonObject;
  /** The output as it came, unknown members included. */
  raw: JsonObject;
}

/** What a task's reply says of its result, read once. */
export interface RemoteTaskResult {
  taskId: string;
  /** The status word as the service sent it. */
  status?: string;
  queuePosition?: number;
  queueTotal?: number;
  /** The plain-object elements of `outputs`, else of `resultPayload.outputs`; empty when neither is a list. */
  outputs: RemoteOutput[];
  /** The task's own `outputKey`, untrimmed: a record without a key of its own takes it as it is. */
  outputKey?: string;
  outputUrl?: string;
  outputVideoUrl?: string;
  /** The first image URL of `imageUrls`, else of the `result`. */
  resultImageUrl?: string;
  /** The first audio URL of the `result`. */
  resultAudioUrl?: string;
  firstFrameKey?: string;
  firstFrameUrl?: string;
  lastFrameKey?: string;
  lastFrameUrl?: string;
  thumbnailKey?: string;
  thumbnailUrl?: string;
  externalTaskId?: string;
  modelName?: string;
  model?: string;
  requestPayload?: JsonObject;
  resultPayload?: JsonObject;
  /** The timing members of `resultPayload`. */
  timing: TaskTimingFields;
  /** Lyrics, title, cover and the other members of a music answer. */
  audio: AudioMetadata;
  /** The language and the text of a text result. */
  text: { language?: string; transcript?: string };
  /** The reply whole, with the polled task id put in when it had none. */
  raw: JsonObject;
}

const OUTPUT_TEXT_MEMBERS = [
  "contentType",
  "extension",
  "outputKey",
  "key",
  "outputUrl",
  "outputVideoUrl",
  "outputAudioUrl",
  "url",
  "portId",
  "stemType",
  "label",
] as const;

export function decodeRemoteOutput(raw: JsonObject): RemoteOutput {
  const output: RemoteOutput = { raw };
  const kind = typeof raw.kind === "string" ? raw.kind.trim().toLowerCase() : undefined;
  if (kind !== undefined && kind !== "") output.kind = kind;
  for (const name of OUTPUT_TEXT_MEMBERS) {
    const text = trimmedText(raw[name]);
    if (text !== undefined) output[name] = text;
  }
  const metadata = objectOf(raw.metadata);
  if (metadata !== undefined) output.metadata = metadata;
  return output;
}

function remoteOutputsOf(reply: JsonObject): RemoteOutput[] {
  const list = Array.isArray(reply.outputs) ? reply.outputs : objectOf(reply.resultPayload)?.outputs;
  if (!Array.isArray(list)) return [];
  return (list as unknown[]).map(objectOf).filter((output) => output !== undefined).map(decodeRemoteOutput);
}

const finiteNumber = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

/**
 * Reads a completed task's reply. `reply` must already carry the task id the
 * client polled for; nothing here fails, since every result member is
 * optional and a member of an unexpected shape reads as absent.
 */
export function decodeTaskResult(reply: JsonObject, taskId: string): RemoteTaskResult {
  const result = objectOf(reply.resultPayload);
  const metadata = objectOf(reply.metadata);
  const meta = firstObject(reply.metadata, result?.metadata, objectOf(result?.data)?.metadata);
  return withoutUndefined<RemoteTaskResult>({
    taskId,
    status: typeof reply.status === "string" ? reply.status : undefined,
    queuePosition: finiteNumber(reply.queuePosition),
    queueTotal: finiteNumber(reply.queueTotal),
    outputs: remoteOutputsOf(reply),
    outputKey: typeof reply.outputKey === "string" ? reply.outputKey : undefined,
    outputUrl: trimmedText(reply.outputUrl),
    outputVideoUrl: trimmedText(reply.outputVideoUrl),
    resultImageUrl: firstUrl(reply.imageUrls) ?? imageUrlFromResult(reply.result),
    resultAudioUrl: audioUrlFromResult(reply.result),
    firstFrameKey: trimmedText(reply.firstFrameKey),
    firstFrameUrl: trimmedText(reply.firstFrameUrl),
    lastFrameKey: trimmedText(reply.lastFrameKey),
    lastFrameUrl: trimmedText(reply.lastFrameUrl),
    thumbnailKey: trimmedText(reply.thumbnailKey),
    thumbnailUrl: trimmedText(reply.thumbnailUrl),
    externalTaskId: trimmedText(reply.externalTaskId),
    modelName: trimmedText(reply.modelName),
    model: trimmedText(reply.model),
    requestPayload: objectOf(reply.requestPayload),
    resultPayload: result,
    timing: taskTimingMetadata(result),
    audio: audioMetadataOf({ metadata: meta, result: reply.result, resultPayload: result }),
    text: withoutUndefined({
      language: firstText(reply.outputLanguage, result?.outputLanguage, result?.output_language, metadata?.language, meta?.language),
      transcript: firstText(reply.outputText, result?.outputText, result?.output_text, reply.result, result),
    }),
    raw: reply,
  });
}
