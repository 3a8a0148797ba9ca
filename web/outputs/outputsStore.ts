// The output records of the active workflow, the selected one, and how the
// listed files of a workflow become records. The record type itself lives on
// the model floor, since every feature reads it.

import { create } from "zustand";

import { listWorkflowOutputFiles, resolveMediaPreviewUrl, type MediaKind, type ProjectFileEntry } from "../bridge";
import { getActiveWorkflowPath, type OutputAsset } from "../model";
import { readOutputMetadataForMedia } from "./outputMetadata";
import { outputTextOf } from "./outputText";

export type { OutputAsset };

/** A URL that only the running window can show; it never goes to the cloud service or into a document. */
export function isLocalPreviewUrl(url: string): boolean {
  return url.startsWith("blob:") || url.startsWith("asset:") || url.includes("asset.localhost");
}

/** A URL as a stored document may hold it: none for a local preview URL. */
export function documentUrl(url: string | undefined): string | undefined {
  return url === undefined || isLocalPreviewUrl(url) ? undefined : url;
}

export const CLOUD_OUTPUT_CACHE_CHANGED_EVENT = "zuvi-studio:cloud-output-cache-changed";

/** Tells the cloud outputs view that the service's list changed. */
export function notifyCloudOutputCacheChanged(detail: Record<string, unknown> = {}): void {
  window.dispatchEvent(new CustomEvent(CLOUD_OUTPUT_CACHE_CHANGED_EVENT, { detail }));
}

/**
 * A stable base-36 hash of a path text (31-multiplier string hash over UTF-16
 * code units, wrapped to 32 bits), so that a file listed again keeps its id.
 */
export function pathHash36(text: string): string {
  let hash = 0;
  for (let index = 0; index < text.length; index += 1) {
    hash = (Math.imul(hash, 31) + text.charCodeAt(index)) | 0;
  }
  return Math.abs(hash).toString(36);
}

export const MEDIA_KINDS: readonly MediaKind[] = ["image", "video", "audio", "text"];

export function isMediaKind(value: unknown): value is MediaKind {
  return typeof value === "string" && (MEDIA_KINDS as readonly string[]).includes(value);
}

export interface OutputsStore {
  /** Every record of the session, newest first; ids are unique. */
  outputs: OutputAsset[];
  /** Ids of the records the last refresh of the active workflow's outputs produced. */
  localOutputIds: string[];
  selectedOutput: OutputAsset | null;
  selectedOutputId: string | null;
  /** Puts a record first, in place of any record with its id; a selected record is replaced too. */
  addOutput(output: OutputAsset): void;
  removeOutput(id: string): void;
  /** Selects by id; the record given, else the one in `outputs`, else none (the id is kept). */
  selectOutput(id: string | null, output?: OutputAsset): void;
  /** The refreshed local records first, every other record after them in its order. */
  setLocalOutputs(outputs: OutputAsset[]): void;
  updateOutput(id: string, patch: Partial<OutputAsset>): void;
}

export const useOutputsStore = create<OutputsStore>()((set) => ({
  outputs: [],
  localOutputIds: [],
  selectedOutput: null,
  selectedOutputId: null,
  addOutput: (output) =>
    set((state) => ({
      outputs: [output, ...state.outputs.filter((record) => record.id !== output.id)],
      ...(state.selectedOutputId === output.id ? { selectedOutput: output } : {}),
    })),
  removeOutput: (id) =>
    set((state) => ({
      outputs: state.outputs.filter((record) => record.id !== id),
      localOutputIds: state.localOutputIds.filter((localId) => localId !== id),
      ...(state.selectedOutputId === id ? { selectedOutput: null, selectedOutputId: null } : {}),
    })),
  selectOutput: (id, output) =>
    set((state) => ({
      selectedOutputId: id,
      selectedOutput: id === null ? null : (output ?? state.outputs.find((record) => record.id === id) ?? null),
    })),
  setLocalOutputs: (local) =>
    set((state) => {
      const ids = new Set(local.map((record) => record.id));
      const outputs = [...local, ...state.outputs.filter((record) => !ids.has(record.id))];
      if (state.selectedOutputId === null) {
        return { outputs, localOutputIds: local.map((record) => record.id) };
      }
      const selected = outputs.find((record) => record.id === state.selectedOutputId) ?? state.selectedOutput;
      return {
        outputs,
        localOutputIds: local.map((record) => record.id),
        selectedOutput: selected,
        selectedOutputId: selected === null ? null : state.selectedOutputId,
      };
    }),
  updateOutput: (id, patch) =>
    set((state) => {
      const index = state.outputs.findIndex((record) => record.id === id);
      if (index < 0) return {};
      const updated = { ...state.outputs[index], ...patch } as OutputAsset;
      const outputs = [...state.outputs];
      outputs[index] = updated;
      return {
        outputs,
        ...(state.selectedOutput?.id === id
          ? {
              selectedOutput:
                state.selectedOutput === state.outputs[index] ? updated : { ...state.selectedOutput, ...patch },
            }
          : {}),
      };
    }),
}));

/** The local preview URL of a stored file, or undefined (logged) when it cannot be had. */
export async function previewUrlOf(path: string): Promise<string | undefined> {
  try {
    return await resolveMediaPreviewUrl(path);
  } catch (error) {
    console.warn("[Outputs] Failed to resolve local output preview URL", path, error);
    return undefined;
  }
}

/** The record of a file listed in the active workflow's outputs, built on its earlier record when there is one. */
export async function outputFromListedFile(
  file: ProjectFileEntry,
  earlier: OutputAsset | undefined,
): Promise<OutputAsset | null> {
  if (!isMediaKind(file.kind)) return null;
  const kind = file.kind;
  const unchanged = earlier?.metadataPath !== undefined && earlier.sizeBytes === file.sizeBytes;
  const found = unchanged ? null : await readOutputMetadataForMedia(file.path);
  const preview = earlier?.url ?? (await previewUrlOf(file.path));
  const model = found?.modelName ?? earlier?.modelName;
  return {
    ...earlier,
    ...found,
    createdAt: earlier?.createdAt ?? new Date().toISOString(),
    id: earlier?.id ?? `workflow-output-${pathHash36(file.path)}`,
    kind,
    meta: earlier?.meta ?? (model !== undefined ? `Generated cache / ${model}` : "Generated cache / local"),
    modelName: model,
    name: file.name,
    path: file.path,
    sizeBytes: file.sizeBytes,
    remoteStatus: found?.remoteStatus ?? earlier?.remoteStatus ?? "local-only",
    status: earlier?.status ?? "saved",
    tone: kind,
    url: preview ?? earlier?.url,
  };
}

/**
 * A record read back from disk, laid over the store's record as it is now
 * (`before`: as it was when the read began). The disk knows nothing of an
 * edit of the text that its file may not hold yet: the mark stays the
 * store's, and where the edit is newer than what the file held when the read
 * began (not yet written then, or made while the read ran) the store's text
 * stays too, so that a key typed while a write of the text is under way is
 * not taken back by that write's document.
 */
export function keepNewerEdit(listed: OutputAsset, before: OutputAsset | undefined, now: OutputAsset | undefined): OutputAsset {
  if (now === undefined) return listed;
  const { editUnwritten, metadata } = now;
  const newer = before?.editUnwritten === true || (before !== undefined && outputTextOf(now) !== outputTextOf(before));
  const kept: OutputAsset = newer ? { ...listed, metadata } : { ...listed };
  if (editUnwritten === undefined) delete kept.editUnwritten;
  else kept.editUnwritten = editUnwritten;
  return kept;
}

let latestRefresh = 0;

/**
 * Rebuilds the active workflow's local records from its `outputs` folder. An
 * answer that arrives after a newer refresh, or after the active workflow
 * changed, is dropped.
 */
export async function refreshWorkflowOutputs(): Promise<void> {
  latestRefresh += 1;
  const refresh = latestRefresh;
  const workflowPath = getActiveWorkflowPath();
  const store = useOutputsStore.getState();
  if (workflowPath === null) {
    store.setLocalOutputs([]);
    return;
  }
  const before = new Map(store.outputs.map((record) => [record.id, record]));
  const files = await listWorkflowOutputFiles(workflowPath);
  // Paths are compared exactly: on Linux a.png and A.png are two files.
  const byPath = new Map<string, OutputAsset>();
  for (const record of useOutputsStore.getState().outputs) {
    if (record.path !== undefined) byPath.set(record.path, record);
  }
  const built = await Promise.all(files.map((file) => outputFromListedFile(file, byPath.get(file.path))));
  if (refresh !== latestRefresh || getActiveWorkflowPath() !== workflowPath) return;
  const now = new Map(useOutputsStore.getState().outputs.map((record) => [record.id, record]));
  useOutputsStore
    .getState()
    .setLocalOutputs(
      built
        .filter((record): record is OutputAsset => record !== null)
        .map((record) => keepNewerEdit(record, before.get(record.id), now.get(record.id))),
    );
}
