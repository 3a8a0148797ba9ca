// Output records: every medium the studio shows as a result is one
// `OutputAsset`, referred to by id from graph nodes, stored whole in workflow
// documents and the workspace session.

import { create } from "zustand";

import type { MediaKind } from "../bridge";

export interface OutputAsset {
  id: string;
  kind: MediaKind;
  name: string;
  /** Absolute path of the local media file. */
  path?: string;
  /** Where the media is shown from: a local preview URL of `path`, or the remote URL. */
  url?: string;
  sizeBytes?: number;
  createdAt?: string;
  meta?: string;
  status?: string;
  tone?: string;
  key?: string;
  thumbnailUrl?: string;
  firstFrameUrl?: string;
  lastFrameUrl?: string;
  thumbnailKey?: string;
  firstFrameKey?: string;
  lastFrameKey?: string;
  thumbnailPath?: string;
  firstFramePath?: string;
  lastFramePath?: string;
  remoteStatus?: string;
  remoteTaskId?: string;
  externalTaskId?: string;
  modelName?: string;
  metadata?: Record<string, unknown>;
  /** Absolute path of the output's metadata document. */
  metadataPath?: string;
  remoteCheckedAt?: string;
  remoteError?: string;
  remoteMissingKeys?: string[];
}

/** A URL that only the running window can show; it never goes to the cloud service or into a document. */
export function isLocalPreviewUrl(url: string): boolean {
  return url.startsWith("blob:") || url.startsWith("asset:") || url.includes("asset.localhost");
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
}));
