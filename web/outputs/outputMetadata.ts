// Reading an output's metadata document back into record fields, and writing
// a run's client timing into it. A document found on disk may be old, hand
// edited or half written: the readers never throw.

import { readProjectOutputMetadataForMedia } from "../bridge";
import { taskTimingMetadata } from "../model";
import { audioMetadataOf } from "./audioMetadata";
import type { OutputAsset } from "./outputsStore";
import { serializeOutputDocument, writeOutputMetadataDocument } from "./outputWriters";
import { objectOf, presentText, withoutUndefined, type JsonObject } from "./values";

const FRAME_SLOTS = ["firstFrame", "lastFrame", "thumbnail"] as const;

function veoModelTier(model: unknown): string | undefined {
  if (typeof model !== "string") return undefined;
  const text = model.trim().toLowerCase();
  if (text === "") return undefined;
  if (text.includes("quality")) return "veo3.1-quality";
  if (text.includes("lite")) return "veo3.1-lite";
  if (text.includes("fast")) return "veo3.1-fast";
  return text.startsWith("veo3") ? text : undefined;
}

export interface Veo3Options {
  /** The record builders trim the mode; the document reader compares it as stored. */
  trimMode?: boolean;
}

/** Whether a video made with this request can be remixed (extended) by the provider. */
export function isVeo3Remixable(payload: unknown, modelName: unknown, options: Veo3Options = {}): boolean {
  const request = objectOf(payload) ?? {};
  const tier = veoModelTier(typeof modelName === "string" ? modelName : request.model);
  if (tier === undefined || tier === "veo3.1-lite") return false;
  const rawMode = request.veoMode ?? request.veo_mode;
  const mode = options.trimMode === true && typeof rawMode === "string" ? rawMode.trim() : rawMode;
  return mode === "generate" && request.official_fallback === true;
}

/** The generation metadata that a document holds for its output, or undefined when it holds none. */
export function outputMetadataFields(
  document: JsonObject,
  source: JsonObject | undefined,
  task: JsonObject | undefined,
): JsonObject | undefined {
  const meta = objectOf(source?.metadata);
  const request =
    objectOf(task?.requestPayload) ??
    objectOf(meta?.requestPayload) ??
    objectOf(objectOf(objectOf(document.taskPlan)?.create)?.body);
  const model =
    presentText(source?.modelName) ??
    presentText(task?.modelName) ??
    presentText(task?.model) ??
    presentText(request?.model);
  const kind = presentText(source?.kind) ?? presentText(task?.mediaType);
  const result = objectOf(task?.resultPayload);
  const audio =
    kind === "audio" ? audioMetadataOf({ metadata: meta, result: task?.result, resultPayload: result }) : undefined;
  const timing = taskTimingMetadata(result);
  const audioFound = audio !== undefined && Object.keys(audio).length > 0;
  const timingFound = Object.keys(timing).length > 0;
  if (request === undefined && model === undefined && meta === undefined && !audioFound && !timingFound) {
    return undefined;
  }
  const fields: JsonObject = {
    ...meta,
    ...audio,
    ...timing,
    modelName: model,
    requestPayload: request,
    veo3Remixable: isVeo3Remixable(request, model),
  };
  return withoutUndefined(fields);
}

/** The record fields that a metadata document gives, or null when the text is no JSON object. */
export function parseOutputMetadata(text: string, documentPath: string): Partial<OutputAsset> | null {
  let document: unknown;
  try {
    document = JSON.parse(text);
  } catch {
    return null;
  }
  const root = objectOf(document);
  if (root === undefined) return null;
  const source = objectOf(root.asset) ?? (presentText(root.localPath) !== undefined ? root : undefined);
  const remote = objectOf(source?.remote);
  const frames = objectOf(source?.localFrames);
  const task = objectOf(root.task);
  const createdBy = objectOf(root.createdBy);

  const fields: Partial<OutputAsset> = {
    externalTaskId: presentText(source?.externalTaskId) ?? presentText(task?.externalTaskId),
    key: presentText(remote?.key) ?? presentText(task?.outputKey),
    metadataPath: documentPath,
    metadata: outputMetadataFields(root, source, task),
    modelName: presentText(source?.modelName) ?? presentText(task?.modelName) ?? presentText(task?.model),
    remoteTaskId: presentText(createdBy?.taskId) ?? presentText(task?.taskId),
  };
  for (const slot of FRAME_SLOTS) {
    fields[`${slot}Key`] = presentText(remote?.[`${slot}Key`]) ?? presentText(task?.[`${slot}Key`]);
    fields[`${slot}Url`] = presentText(remote?.[`${slot}Url`]) ?? presentText(task?.[`${slot}Url`]);
    fields[`${slot}Path`] = presentText(frames?.[`${slot}Path`]);
  }
  if (FRAME_SLOTS.some((slot) => fields[`${slot}Key`] !== undefined) || fields.key !== undefined) {
    fields.remoteStatus = "available";
  }
  return withoutUndefined(fields);
}

/** The record fields recovered from the document found for a media file; null when there is none or it fails. */
export async function readOutputMetadataForMedia(mediaPath: string): Promise<Partial<OutputAsset> | null> {
  try {
    const found = await readProjectOutputMetadataForMedia(mediaPath);
    return found === null ? null : parseOutputMetadata(found.content, found.path);
  } catch (error) {
    console.warn("[ProjectOutputMetadata] Failed to recover output metadata", mediaPath, error);
    return null;
  }
}

export interface FoundOutputDocument {
  /** The document's file name in the metadata folder. */
  name: string;
  /** Its members, media paths absolute. */
  document: JsonObject;
}

/**
 * The output's own document, found through its media file, to be rewritten
 * with its other members kept; null when the output has no media file, when
 * none is found or it holds no JSON object, and when it belongs to another
 * output: the lookup answers the newest document of any output that names
 * the same media file. A document is the output's own when it carries the
 * output's id, or when it is the one the output's record was read from (a
 * record listed from disk gets an id of its own). A failed lookup rejects, so
 * that a document that could not be read is never replaced.
 */
export async function readOwnOutputDocument(
  output: Pick<OutputAsset, "id" | "metadataPath" | "path">,
): Promise<FoundOutputDocument | null> {
  if (output.path === undefined) return null;
  const found = await readProjectOutputMetadataForMedia(output.path);
  if (found === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(found.content);
  } catch {
    return null;
  }
  const document = objectOf(parsed);
  if (document === undefined) return null;
  const owned =
    objectOf(document.asset)?.id === output.id || (output.metadataPath !== undefined && found.path === output.metadataPath);
  return owned ? { name: found.name, document } : null;
}

/** Adds a run's client start and end times to the output's document, keeping everything else in it. */
export async function saveClientTimingToMetadata(record: OutputAsset, workflowPath: string): Promise<void> {
  const clientTiming = record.metadata?.clientTiming;
  if (clientTiming === undefined) return;
  const found = await readOwnOutputDocument(record);
  const asset = objectOf(found?.document.asset);
  if (found === null || asset === undefined) return;
  asset.metadata = { ...objectOf(asset.metadata), clientTiming };
  await writeOutputMetadataDocument(workflowPath, found.name, serializeOutputDocument(found.document));
}
