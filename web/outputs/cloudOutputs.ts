// The media that the cloud service keeps for the signed-in user, per kind
// filter, with a browser-storage copy so that a list shows at once on the
// next visit; and cloud thumbnails cached on disk.

import { create } from "zustand";

import { toAssetUrl } from "../bridge";
import { taskTimingMetadata } from "../model";
import { apiRequest, useAuthStore } from "../shell";
import { audioMetadataOf } from "./audioMetadata";
import { cacheCloudMediaOnce } from "./localOutputs";
import { isVeo3Remixable } from "./outputMetadata";
import { isMediaKind, type OutputAsset } from "./outputsStore";
import { normalizeStorageUrl } from "./outputText";
import { storageUrlForKey } from "./remoteAvailability";
import { objectOf, trimmedText, withoutUndefined, type JsonObject } from "./values";

export type CloudKindFilter = "all" | "image" | "video" | "audio" | "text";

export interface CloudOutputList {
  items: OutputAsset[];
  loadedAt: number;
}

export interface CloudOutputsStore {
  owner: string | null;
  lists: Partial<Record<CloudKindFilter, CloudOutputList>>;
  keptDays: number | null;
  loading: boolean;
  error: string | null;
}

export const useCloudOutputsStore = create<CloudOutputsStore>()(() => ({
  owner: null,
  lists: {},
  keptDays: null,
  loading: false,
  error: null,
}));

const STORAGE_PREFIX = "zuvi-studio-cloud-outputs:";
const LIST_LIMIT = "180";

export function cloudListStorageKey(owner: string, filter: CloudKindFilter): string {
  return `${STORAGE_PREFIX}${owner}:${filter}`;
}

function cloudItemId(item: JsonObject, key: string): string {
  return trimmedText(item.id) ?? `cloud-cache-${key.replace(/[^A-Za-z0-9_-]+/g, "-")}`;
}

/** One item of the service's list as a record, or null when it lacks a media kind, a key or a URL. */
export function cloudOutputFromItem(value: unknown): OutputAsset | null {
  const item = objectOf(value);
  if (item === undefined || !isMediaKind(item.kind)) return null;
  const kind = item.kind;
  const key = trimmedText(item.key);
  const url = normalizeStorageUrl(typeof item.url === "string" ? item.url : undefined);
  if (key === undefined || url === undefined) return null;
  const request = objectOf(item.requestPayload);
  const result = objectOf(item.resultPayload);
  const model = trimmedText(item.modelName) ?? trimmedText(request?.model);
  const metadata = withoutUndefined<JsonObject>({
    ...(kind === "audio" && result !== undefined ? audioMetadataOf({ resultPayload: result }) : {}),
    ...taskTimingMetadata(result),
    resultPayload: kind === "text" || kind === "video" ? result : undefined,
    modelName: model,
    requestPayload: request,
    veo3Remixable: isVeo3Remixable(request, model, { trimMode: true }),
  });
  const now = new Date().toISOString();
  return withoutUndefined<OutputAsset>({
    createdAt: trimmedText(item.lastModified) ?? now,
    externalTaskId: trimmedText(item.externalTaskId),
    firstFrameKey: typeof item.firstFrameKey === "string" ? item.firstFrameKey : undefined,
    lastFrameKey: typeof item.lastFrameKey === "string" ? item.lastFrameKey : undefined,
    thumbnailKey: typeof item.thumbnailKey === "string" ? item.thumbnailKey : undefined,
    firstFrameUrl: normalizeStorageUrl(typeof item.firstFrameUrl === "string" ? item.firstFrameUrl : undefined),
    lastFrameUrl: normalizeStorageUrl(typeof item.lastFrameUrl === "string" ? item.lastFrameUrl : undefined),
    thumbnailUrl: normalizeStorageUrl(typeof item.thumbnailUrl === "string" ? item.thumbnailUrl : undefined),
    id: cloudItemId(item, key),
    key,
    kind,
    tone: kind,
    meta: `${item.source === "uploaded" ? "Uploaded cache" : "Generated cache"} / cloud`,
    metadata,
    modelName: trimmedText(item.modelName),
    name: trimmedText(item.name) ?? key.split("/").filter((piece) => piece !== "").at(-1) ?? "cloud-output",
    remoteCheckedAt: now,
    remoteTaskId: trimmedText(item.taskId),
    remoteStatus: "available",
    sizeBytes: typeof item.sizeBytes === "number" ? item.sizeBytes : undefined,
    status: "saved",
    url,
  });
}

/** One page of the service's list for a kind filter, as records. */
export async function fetchCloudOutputs(filter: CloudKindFilter): Promise<OutputAsset[]> {
  const query = new URLSearchParams({ kind: filter, limit: LIST_LIMIT });
  const reply = await apiRequest<{ items?: unknown }>(`/assets/cache?${query.toString()}`);
  const items = Array.isArray(reply?.items) ? (reply.items as unknown[]) : [];
  return items.map(cloudOutputFromItem).filter((record): record is OutputAsset => record !== null);
}

function readStoredList(owner: string, filter: CloudKindFilter): CloudOutputList | undefined {
  try {
    const parsed = objectOf(JSON.parse(localStorage.getItem(cloudListStorageKey(owner, filter)) ?? "null"));
    if (parsed === undefined || !Array.isArray(parsed.items) || typeof parsed.loadedAt !== "number") return undefined;
    return { items: parsed.items as OutputAsset[], loadedAt: parsed.loadedAt };
  } catch {
    return undefined;
  }
}

function storeList(owner: string, filter: CloudKindFilter, list: CloudOutputList): void {
  try {
    localStorage.setItem(cloudListStorageKey(owner, filter), JSON.stringify(list));
  } catch {
    // A full or unavailable storage only costs the instant list next time.
  }
}

function currentOwner(): string | null {
  const id = useAuthStore.getState().user?.id;
  return id === undefined || id === null || id === "" ? null : String(id);
}

async function loadRetention(): Promise<void> {
  try {
    const reply = await apiRequest<{ days?: unknown }>("/user/output-retention");
    const days = reply?.days;
    useCloudOutputsStore.setState({ keptDays: typeof days === "number" && days > 0 ? days : null });
  } catch {
    // The retention is a hint; without an answer the old one stays.
  }
}

let latestCloudLoad = 0;

/** Refills one list; a change of user clears the lists first and shows that user's stored copy meanwhile. */
export async function loadCloudOutputs(filter: CloudKindFilter): Promise<void> {
  const owner = currentOwner();
  const store = useCloudOutputsStore;
  if (store.getState().owner !== owner) store.setState({ owner, lists: {}, error: null });
  if (owner !== null && store.getState().lists[filter] === undefined) {
    const stored = readStoredList(owner, filter);
    if (stored !== undefined) store.setState((state) => ({ lists: { ...state.lists, [filter]: stored } }));
  }
  latestCloudLoad += 1;
  const call = latestCloudLoad;
  store.setState({ error: null, loading: true });
  void loadRetention();
  try {
    const list: CloudOutputList = { items: await fetchCloudOutputs(filter), loadedAt: Date.now() };
    if (store.getState().owner !== owner) return;
    store.setState((state) => ({ lists: { ...state.lists, [filter]: list } }));
    if (owner !== null) storeList(owner, filter, list);
  } catch (error) {
    if (store.getState().owner === owner) store.setState({ error: error instanceof Error ? error.message : String(error) });
  } finally {
    if (call === latestCloudLoad) store.setState({ loading: false });
  }
}

const thumbnailUrls = new Map<string, string>();

function thumbnailKeyOf(output: OutputAsset): string | undefined {
  if (output.thumbnailKey !== undefined) return output.thumbnailKey;
  if (output.kind !== "image" || output.key === undefined) return undefined;
  return output.key.replace(/\.[^./]*$/, "_thumb.jpg");
}

/** Caches the output's thumbnail (an image falls back to itself) and answers its display URL. */
export async function cacheCloudThumbnail(output: OutputAsset): Promise<string | undefined> {
  if (output.kind !== "image" && output.kind !== "video") return undefined;
  const thumbKey = thumbnailKeyOf(output);
  let path: string | undefined;
  if (thumbKey !== undefined) {
    const url = output.thumbnailUrl ?? storageUrlForKey(thumbKey);
    if (url !== undefined) path = await cacheCloudMediaOnce(thumbKey, url);
  }
  if (path === undefined && output.kind === "image" && output.url !== undefined) {
    path = await cacheCloudMediaOnce(output.key, output.url);
  }
  if (path === undefined) return undefined;
  const display = toAssetUrl(path);
  if (output.key !== undefined) thumbnailUrls.set(output.key, display);
  return display;
}

export function cachedCloudThumbnailUrl(output: OutputAsset): string | undefined {
  return output.key === undefined ? undefined : thumbnailUrls.get(output.key);
}
