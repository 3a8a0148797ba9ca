// Output files found anywhere on this computer, and the bridge from a cloud
// output to its copy on disk.

import { create } from "zustand";

import { cacheCloudMedia, listLocalOutputs, toAssetUrl, type DownloadProgressCallback, type LocalOutputEntry } from "../bridge";
import { getActiveWorkflowPath } from "../model";
import { downloadDiskGuard } from "./ports";
import { isMediaKind, pathHash36, type OutputAsset } from "./outputsStore";
import { withoutUndefined } from "./values";

export interface LocalOutputsStore {
  /** Records of the last listing, newest first. */
  local: OutputAsset[];
  /** A remote key → the first listed record that carries it. */
  byKey: ReadonlyMap<string, OutputAsset>;
}

export const useLocalOutputsStore = create<LocalOutputsStore>()(() => ({ local: [], byKey: new Map() }));

function localRecord(entry: LocalOutputEntry): OutputAsset | null {
  if (!isMediaKind(entry.kind)) return null;
  const record: OutputAsset = {
    id: `workflow-output-${pathHash36(entry.path)}`,
    createdAt: new Date(entry.modifiedAtMs).toISOString(),
    key: entry.key,
    kind: entry.kind,
    tone: entry.kind,
    meta: entry.workflowName,
    metadataPath: entry.metadataPath,
    modelName: entry.modelName,
    name: entry.name,
    path: entry.path,
    remoteStatus: entry.key !== undefined ? "available" : "local-only",
    sizeBytes: entry.sizeBytes,
    status: "saved",
    thumbnailPath: entry.thumbnailPath,
    url: toAssetUrl(entry.path),
  };
  return withoutUndefined(record);
}

let latestLocalRefresh = 0;

/** Refills the list; an answer that arrives after a newer call started is dropped, a failure keeps the lists. */
export async function refreshLocalOutputs(): Promise<void> {
  latestLocalRefresh += 1;
  const call = latestLocalRefresh;
  const entries = await listLocalOutputs(getActiveWorkflowPath());
  if (call !== latestLocalRefresh) return;
  const local = entries.map(localRecord).filter((record): record is OutputAsset => record !== null);
  const byKey = new Map<string, OutputAsset>();
  for (const record of local) {
    if (record.key !== undefined && !byKey.has(record.key)) byKey.set(record.key, record);
  }
  useLocalOutputsStore.setState({ local, byKey });
}

/** A cloud output with the paths of its copy on this computer, when there is one. */
export function withLocalCopy(
  output: OutputAsset,
  byKey: ReadonlyMap<string, OutputAsset> = useLocalOutputsStore.getState().byKey,
): OutputAsset {
  if (output.path !== undefined || output.key === undefined) return output;
  const copy = byKey.get(output.key);
  if (copy?.path === undefined) return output;
  return {
    ...output,
    path: copy.path,
    url: copy.url,
    metadataPath: output.metadataPath ?? copy.metadataPath,
    thumbnailPath: output.thumbnailPath ?? copy.thumbnailPath,
  };
}

// One download per key for the page's life, failures included: a key that
// failed (a full disk, a dead link) is not tried again until a reload.
const cachedMedia = new Map<string, Promise<string | undefined>>();

/** The cached file of a cloud medium, downloading it on the first call for its key. */
export function cacheCloudMediaOnce(
  key: string | undefined,
  url: string,
  onProgress?: DownloadProgressCallback | null,
): Promise<string | undefined> {
  if (key === undefined || key === "" || !/^https?:\/\//i.test(url)) return Promise.resolve(undefined);
  let pending = cachedMedia.get(key);
  if (pending === undefined) {
    pending = cacheCloudMedia(key, url, onProgress).then(
      (path) => path ?? undefined,
      (error: unknown) => {
        downloadDiskGuard().reportDiskSpaceLow(error);
        return undefined;
      },
    );
    cachedMedia.set(key, pending);
  }
  return pending;
}
