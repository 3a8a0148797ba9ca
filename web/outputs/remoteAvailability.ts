// Output media on the cloud service: where each medium can be fetched from,
// whether the service still holds it, and uploading it again when it does
// not, for a run's inputs or a repair from the Outputs panel.

import { downloadUrlBytes, mimeTypeForKind, readOutputFileBlob, type MediaKind } from "../bridge";
import { getActiveWorkflowPath } from "../model";
import { apiRequest } from "../shell";
import { isVeo3Remixable, readOutputMetadataForMedia, readOwnOutputDocument } from "./outputMetadata";
import { documentUrl, isLocalPreviewUrl, isMediaKind, useOutputsStore, type OutputAsset } from "./outputsStore";
import { siteRoot } from "./outputText";
import { serializeOutputDocument, writeOutputMetadataDocument } from "./outputWriters";
import { objectOf, trimmedText, withoutUndefined, type JsonObject } from "./values";

/** The storage URL of a key on the service's site, or undefined for an empty key. */
export function storageUrlForKey(key: string | undefined): string | undefined {
  const trimmed = key?.trim().replace(/^\/+/, "");
  return trimmed === undefined || trimmed === "" ? undefined : `${siteRoot()}/s/zuvi/${trimmed}`;
}

/** A URL the page can load: remote over HTTP(S), or a local preview URL of this window. */
export function isUsableUrl(url: string | undefined): url is string {
  if (url === undefined) return false;
  return /^https?:\/\//i.test(url) || isLocalPreviewUrl(url);
}

type Pair = readonly [url: string | undefined, key: string | undefined];

function pairUrl([url, key]: Pair): string | undefined {
  return isUsableUrl(url) ? url : storageUrlForKey(key);
}

function distinct(urls: (string | undefined)[]): string[] {
  return [...new Set(urls.filter((url): url is string => url !== undefined && url !== ""))];
}

const media = (record: OutputAsset): Pair => [record.url, record.key];
const firstFrame = (record: OutputAsset): Pair => [record.firstFrameUrl, record.firstFrameKey];
const thumbnail = (record: OutputAsset): Pair => [record.thumbnailUrl, record.thumbnailKey];
const lastFrame = (record: OutputAsset): Pair => [record.lastFrameUrl, record.lastFrameKey];

export function remoteUrlOf(record: OutputAsset): string | undefined {
  return pairUrl(media(record)) ?? pairUrl(firstFrame(record)) ?? pairUrl(thumbnail(record));
}

/** The URLs of the output's own medium, best first. */
export function mainRemoteUrls(record: OutputAsset): string[] {
  return distinct([pairUrl(media(record)), storageUrlForKey(record.key)]);
}

export function allRemoteUrls(record: OutputAsset): string[] {
  return distinct([media, firstFrame, thumbnail, lastFrame].map((pair) => pairUrl(pair(record))));
}

// ------------------------------------------------------------------ the service

export type RemoteSlotName = "main" | "firstFrame" | "lastFrame" | "thumbnail";

/** What one input of a run needs of an output: which of its media, with that medium's key, path and URL. */
export interface InputSlot {
  slot: RemoteSlotName;
  kind: MediaKind;
  key?: string;
  path?: string;
  url?: string;
}

export interface ResolveReply {
  available?: boolean;
  key?: string;
  url?: string;
}

export interface UploadReply {
  key: string;
  url: string;
  uploadedAt?: string;
  sizeBytes?: number;
}

export interface AvailabilityResult {
  availableKeys: string[];
  checkedAt: string;
  missingKeys: string[];
  status: "available" | "missing" | "error" | "local-only" | "unknown";
}

export const NO_INPUT_MEDIA = "Input media is not available locally or remotely.";
export const NOTHING_TO_UPLOAD = "Output has no local media or remote fallback to upload.";
const NODE_REQUEST_HEADER = "X-ZUVI-Node-Request";

/** Asks the service whether it still holds a key. */
export async function resolveAssetKey(key: string): Promise<ResolveReply> {
  return apiRequest<ResolveReply>("/assets/resolve", { method: "POST", body: JSON.stringify({ key }) });
}

/** The name an upload carries: the output's name, or for a frame its stem and the frame's word. */
function uploadFileName(output: OutputAsset, slot: RemoteSlotName): string {
  if (slot === "main") return output.name;
  const last = output.name.split(/[/\\]/).at(-1) || "asset";
  const dot = last.lastIndexOf(".");
  const stem = dot > 0 ? last.slice(0, dot) : last;
  const suffix = { firstFrame: "first_frame.png", lastFrame: "last_frame.png", thumbnail: "thumbnail.jpg" }[slot];
  return `${stem}_${suffix}`;
}

export interface UploadBytes {
  /** A Blob, so that a large local file goes to the service without entering the page's heap. */
  bytes: Blob;
  contentType?: string;
  name: string;
}

/** The bytes to upload for a slot: its own file, the output's file, the page's fetch, then the native download. */
export async function readUploadBytes(output: OutputAsset, slot: InputSlot): Promise<UploadBytes> {
  const name = uploadFileName(output, slot.slot);
  if (slot.path !== undefined) {
    try {
      const file = await readOutputFileBlob(slot.path);
      return { bytes: file.blob, contentType: file.contentType, name };
    } catch (error) {
      console.warn("[Assets] Failed to read local frame file, trying URL fallback", slot.path, error);
    }
  }
  if (slot.kind === output.kind && output.path !== undefined) {
    try {
      const file = await readOutputFileBlob(output.path);
      return { bytes: file.blob, contentType: file.contentType, name: file.name };
    } catch (error) {
      console.warn("[Assets] Failed to read local output file, trying remote URL fallback", output.path, error);
    }
  }
  const url = slot.url ?? output.url ?? output.firstFrameUrl ?? output.thumbnailUrl;
  if (url === undefined) throw new Error(NO_INPUT_MEDIA);
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`Input media download failed: ${response.status}`);
    const contentType = response.headers.get("content-type") ?? mimeTypeForKind(slot.kind);
    return { bytes: await response.blob(), contentType, name };
  } catch (error) {
    console.warn("[Assets] Browser input media download failed, trying desktop download", url, error);
  }
  const downloaded = await downloadUrlBytes(url);
  const contentType = downloaded.contentType !== "" ? downloaded.contentType : mimeTypeForKind(slot.kind);
  return { bytes: new Blob([downloaded.bytes]), contentType, name };
}

export interface UploadRequest {
  id: string;
}

/** Uploads one slot's media as the form field `file`; a run's upload names its request. */
export async function uploadAssetMedia(output: OutputAsset, slot: InputSlot, request?: UploadRequest | null): Promise<UploadReply> {
  const { bytes, contentType, name } = await readUploadBytes(output, slot);
  const type = contentType ?? mimeTypeForKind(output.kind);
  const form = new FormData();
  form.append("file", new Blob([bytes], { type }), name || output.name);
  const query = new URLSearchParams({ assetId: output.id, kind: slot.kind });
  return apiRequest<UploadReply>(`/assets/upload?${query.toString()}`, {
    method: "POST",
    body: form,
    headers: request ? { [NODE_REQUEST_HEADER]: request.id } : undefined,
  });
}

const SLOT_MEMBERS = {
  firstFrame: ["firstFrameKey", "firstFrameUrl"],
  lastFrame: ["lastFrameKey", "lastFrameUrl"],
  thumbnail: ["thumbnailKey", "thumbnailUrl"],
  main: ["key", "url"],
} as const;

/** Records a slot's key and URL; a local preview URL stays, since the window shows the file through it. */
export function applyRemoteSlot(output: OutputAsset, slot: RemoteSlotName, key?: string, url?: string): void {
  const [keyMember, urlMember] = SLOT_MEMBERS[slot];
  const current = useOutputsStore.getState().outputs.find((record) => record.id === output.id) ?? output;
  const patch: Partial<OutputAsset> = { [keyMember]: key ?? current[keyMember] };
  const currentUrl = current[urlMember];
  const keepUrl =
    (currentUrl !== undefined && isLocalPreviewUrl(currentUrl)) ||
    (slot === "main" && current.path !== undefined && current.remoteStatus === "local-only");
  if (!keepUrl) patch[urlMember] = url ?? currentUrl;
  useOutputsStore.getState().updateOutput(output.id, withoutUndefined(patch));
}

export interface RepairRecord {
  assetId: string;
  localPath?: string;
  remote: { key: string; status: "available"; uploadedAt?: string; url: string; verifiedAt?: string };
  request?: { definitionId?: unknown; nodeId?: unknown; requestId?: unknown; variantId?: unknown };
  repairedAt?: string;
  sizeBytes?: number;
}

/** Later members over earlier ones, objects member by member, so that what the later form does not set stays. */
function mergedMembers(earlier: JsonObject, later: JsonObject): JsonObject {
  const merged: JsonObject = { ...earlier };
  for (const [key, value] of Object.entries(later)) {
    const before = objectOf(earlier[key]);
    const after = objectOf(value);
    merged[key] = before !== undefined && after !== undefined ? mergedMembers(before, after) : value;
  }
  return merged;
}

/**
 * The repaired form laid over the output's earlier document: how the output
 * was made (its task, plan, request, digest, type, node and time of writing)
 * survives the repair. A document's `request` is the run that made the
 * output; the request of a run that merely used it as an input is kept only
 * where the document has none.
 */
export function repairedDocument(earlier: JsonObject | undefined, repaired: JsonObject): JsonObject {
  if (earlier === undefined) return repaired;
  const merged = mergedMembers(earlier, repaired);
  if (objectOf(earlier.request) !== undefined) merged.request = earlier.request;
  return merged;
}

/** Rewrites the output's document in its repaired form, built from its current record and the upload. */
export async function writeRepairedMetadata(
  output: OutputAsset,
  repair: RepairRecord,
  slot: RemoteSlotName,
  workflowPath: string | null | undefined,
): Promise<void> {
  const current = useOutputsStore.getState().outputs.find((record) => record.id === output.id) ?? output;
  const earlier = await readOwnOutputDocument(current);
  let remote: Record<string, unknown> = withoutUndefined({
    key: current.key,
    firstFrameKey: current.firstFrameKey,
    firstFrameUrl: documentUrl(current.firstFrameUrl),
    lastFrameKey: current.lastFrameKey,
    lastFrameUrl: documentUrl(current.lastFrameUrl),
    thumbnailKey: current.thumbnailKey,
    thumbnailUrl: documentUrl(current.thumbnailUrl),
  });
  if (slot === "main") {
    remote = { ...remote, ...repair.remote };
  } else {
    const [keyMember, urlMember] = SLOT_MEMBERS[slot];
    remote = { ...remote, [keyMember]: repair.remote.key, [urlMember]: repair.remote.url };
  }
  const document = {
    ...repair,
    kind: "zuvi-studio.output-metadata",
    schemaVersion: "1.0",
    updatedAt: new Date().toISOString(),
    createdBy: withoutUndefined({ taskId: current.remoteTaskId }),
    asset: withoutUndefined({
      externalTaskId: current.externalTaskId,
      id: current.id,
      kind: current.kind,
      localFrames: withoutUndefined({
        firstFramePath: current.firstFramePath,
        lastFramePath: current.lastFramePath,
        thumbnailPath: current.thumbnailPath,
      }),
      localPath: current.path,
      metadata: current.metadata,
      modelName: current.modelName,
      name: current.name,
      remote,
    }),
  };
  const text = serializeOutputDocument(repairedDocument(earlier?.document, document));
  const written = await writeOutputMetadataDocument(workflowPath, `${output.id}.json`, text);
  useOutputsStore.getState().updateOutput(output.id, { metadataPath: written.path });
}

/** Fills a record's provider task id and model from the service's task status, when the record lacks them. */
export async function recoverTaskMetadata(output: OutputAsset): Promise<OutputAsset> {
  if (output.externalTaskId !== undefined || output.remoteTaskId === undefined) return output;
  let reply: Record<string, unknown>;
  try {
    reply = (await apiRequest<Record<string, unknown> | null>(`/ai/tasks/${encodeURIComponent(output.remoteTaskId)}/status`)) ?? {};
  } catch (error) {
    console.warn("[Assets] Failed to recover output task metadata", output.remoteTaskId, error);
    return output;
  }
  const model = trimmedText(reply.modelName) ?? trimmedText(reply.model) ?? trimmedText(output.modelName);
  const request = objectOf(reply.requestPayload) ?? objectOf(output.metadata?.requestPayload);
  const patch: Partial<OutputAsset> = withoutUndefined({
    externalTaskId: trimmedText(reply.externalTaskId),
    metadata: {
      ...output.metadata,
      modelName: model,
      requestPayload: request,
      veo3Remixable: isVeo3Remixable(request, model, { trimMode: true }),
    },
    modelName: model,
    remoteTaskId: trimmedText(reply.taskId) ?? output.remoteTaskId,
  });
  if (patch.externalTaskId === undefined && patch.modelName === undefined) return output;
  useOutputsStore.getState().updateOutput(output.id, patch);
  return { ...output, ...patch };
}

/** Asks the service for every key of the output; a failed request marks the key missing and the check an error. */
export async function verifyRemoteAvailability(output: OutputAsset): Promise<AvailabilityResult> {
  const checkedAt = new Date().toISOString();
  const keys = [
    ...new Set([output.key, output.firstFrameKey, output.lastFrameKey, output.thumbnailKey].filter((key): key is string => !!key)),
  ];
  if (keys.length === 0) {
    return { availableKeys: [], checkedAt, missingKeys: [], status: output.path !== undefined ? "local-only" : "unknown" };
  }
  const answers = await Promise.all(
    keys.map((key) =>
      resolveAssetKey(key).then(
        (reply) => ({ key, reply, failed: false }),
        () => ({ key, reply: undefined, failed: true }),
      ),
    ),
  );
  const availableKeys: string[] = [];
  const missingKeys: string[] = [];
  for (const { key, reply } of answers) {
    if (reply?.available === true) availableKeys.push(reply.key ?? key);
    else missingKeys.push(key);
  }
  const status = answers.some((answer) => answer.failed) ? "error" : missingKeys.length > 0 ? "missing" : "available";
  return { availableKeys, checkedAt, missingKeys, status };
}

/** The repair of the Outputs panel: uploads the main media again and rewrites the document. */
export async function uploadOutputAsset(output: OutputAsset, workflowPath: string | null = getActiveWorkflowPath()): Promise<UploadReply> {
  if (output.path === undefined && output.url === undefined && output.firstFrameUrl === undefined && output.thumbnailUrl === undefined) {
    throw new Error(NOTHING_TO_UPLOAD);
  }
  const upload = await uploadAssetMedia(output, { slot: "main", kind: output.kind, key: output.key, url: output.url });
  applyRemoteSlot(output, "main", upload.key, upload.url);
  const repairedAt = new Date().toISOString();
  await writeRepairedMetadata(
    output,
    withoutUndefined<RepairRecord>({
      assetId: output.id,
      localPath: output.path,
      remote: { key: upload.key, status: "available", uploadedAt: upload.uploadedAt, url: upload.url, verifiedAt: upload.uploadedAt ?? repairedAt },
      repairedAt,
      sizeBytes: upload.sizeBytes,
    }),
    "main",
    workflowPath,
  );
  return upload;
}

// ------------------------------------------------------------------ run inputs

/** What preparing a run's inputs reads of one input binding of its request. */
export interface RunInputBinding {
  kind?: MediaKind;
  sourceOutputKind?: MediaKind | string;
  sourcePortId: string;
  targetPortId: string;
  /** The outputs that flow through this input, in order. */
  sourceOutputAssetIds: readonly string[];
  /** The dropped records themselves (direct media only). */
  directInputAssets?: readonly OutputAsset[];
}

/** What preparing a run's inputs reads of its request; the binding type is the run's own, handed back with each input. */
export interface RunRequest<Binding extends RunInputBinding = RunInputBinding> {
  id: string;
  nodeId: string;
  definition: { id: string } | null | undefined;
  variant: { id: string } | null;
  inputBindings: readonly Binding[];
}

/** The media of an input as the service holds it. */
export interface PreparedAsset {
  id: string;
  kind: MediaKind;
  key?: string;
  url?: string;
  path?: string;
  externalTaskId?: string;
  remoteTaskId?: string;
  modelName?: string;
  metadata?: Record<string, unknown>;
}

/** One input of a run whose asset the service holds. */
export interface PreparedInput<Binding extends RunInputBinding = RunInputBinding> {
  binding: Binding;
  assetId: string;
  asset: PreparedAsset;
}

/** Which medium of an output an input binding takes: a video feeding an image input gives one of its frames. */
export function inputSlotOf(output: OutputAsset, binding: RunInputBinding): InputSlot {
  const wanted = (binding.kind ?? binding.sourceOutputKind ?? output.kind) as MediaKind;
  if (wanted === "image" && output.kind === "video") {
    if (binding.sourcePortId === "lastFrame" || /last/i.test(binding.targetPortId ?? "")) {
      return withoutUndefined<InputSlot>({ slot: "lastFrame", kind: "image", key: output.lastFrameKey, path: output.lastFramePath, url: output.lastFrameUrl });
    }
    const slot: RemoteSlotName =
      output.firstFrameKey !== undefined || output.firstFramePath !== undefined
        ? "firstFrame"
        : output.thumbnailKey !== undefined || output.thumbnailPath !== undefined
          ? "thumbnail"
          : "main";
    if (slot !== "main") {
      return withoutUndefined<InputSlot>({
        slot,
        kind: "image",
        key: output.firstFrameKey ?? output.thumbnailKey,
        path: output.firstFramePath ?? output.thumbnailPath,
        url: output.firstFrameUrl ?? output.thumbnailUrl,
      });
    }
  }
  return withoutUndefined<InputSlot>({
    slot: "main",
    kind: isMediaKind(binding.kind) ? binding.kind : output.kind,
    key: output.key,
    path: output.path,
    url: output.url ?? output.firstFrameUrl ?? output.thumbnailUrl,
  });
}

function preparedInput<Binding extends RunInputBinding>(
  output: OutputAsset,
  binding: Binding,
  slot: InputSlot,
  key?: string,
  url?: string,
): PreparedInput<Binding> {
  return {
    assetId: output.id,
    binding,
    asset: withoutUndefined({
      externalTaskId: output.externalTaskId,
      id: output.id,
      key: key ?? slot.key,
      kind: slot.kind,
      metadata: output.metadata,
      modelName: output.modelName,
      path: slot.path ?? output.path,
      remoteTaskId: output.remoteTaskId,
      url: url ?? slot.url ?? output.url ?? output.firstFrameUrl ?? output.thumbnailUrl,
    }),
  };
}

async function prepareRemoteInput<Binding extends RunInputBinding>(
  id: string,
  binding: Binding,
  request: RunRequest<Binding>,
  workflowPath: string | null,
): Promise<PreparedInput<Binding> | undefined> {
  let output =
    useOutputsStore.getState().outputs.find((record) => record.id === id) ??
    binding.directInputAssets?.find((record) => record.id === id);
  if (output === undefined) return undefined;
  if (output.path !== undefined) {
    const found = await readOutputMetadataForMedia(output.path);
    if (found !== null) {
      for (const member of ["firstFrameUrl", "lastFrameUrl", "thumbnailUrl"] as const) {
        const own = output[member];
        if (own !== undefined && isLocalPreviewUrl(own)) delete found[member];
      }
      output = { ...output, ...found };
      useOutputsStore.getState().updateOutput(output.id, found);
    }
  }
  output = await recoverTaskMetadata(output);
  const slot = inputSlotOf(output, binding);
  if (slot.key !== undefined) {
    const reply = await resolveAssetKey(slot.key);
    if (reply.available === true) {
      const key = reply.key ?? slot.key;
      const url = reply.url ?? slot.url;
      applyRemoteSlot(output, slot.slot, key, url);
      return preparedInput(output, binding, slot, key, url);
    }
  }
  const hasSource =
    slot.path !== undefined ||
    (output.path !== undefined && output.kind === slot.kind) ||
    [slot.url, output.url, output.firstFrameUrl, output.thumbnailUrl].some((url) => url !== undefined);
  if (!hasSource) return preparedInput(output, binding, slot);
  const upload = await uploadAssetMedia(output, slot, request);
  applyRemoteSlot(output, slot.slot, upload.key, upload.url);
  await writeRepairedMetadata(
    output,
    withoutUndefined<RepairRecord>({
      assetId: output.id,
      localPath: output.path,
      remote: { key: upload.key, status: "available", uploadedAt: upload.uploadedAt, url: upload.url, verifiedAt: upload.uploadedAt },
      request: withoutUndefined({
        definitionId: request.definition?.id,
        nodeId: request.nodeId,
        requestId: request.id,
        variantId: request.variant?.id,
      }),
      sizeBytes: upload.sizeBytes,
    }),
    slot.slot,
    workflowPath,
  );
  return preparedInput(output, binding, slot, upload.key, upload.url);
}

/** Makes sure the service holds every non-text input of a run, uploading what it lacks; in binding and id order. */
export async function prepareRemoteInputs<Binding extends RunInputBinding>(
  request: RunRequest<Binding>,
  workflowPath: string | null = getActiveWorkflowPath(),
): Promise<PreparedInput<Binding>[]> {
  const jobs: Promise<PreparedInput<Binding> | undefined>[] = [];
  for (const binding of request.inputBindings ?? []) {
    if ((binding.kind ?? binding.sourceOutputKind) === "text") continue;
    for (const id of binding.sourceOutputAssetIds ?? []) jobs.push(prepareRemoteInput(id, binding, request, workflowPath));
  }
  return (await Promise.all(jobs)).filter((input): input is PreparedInput<Binding> => input !== undefined);
}
