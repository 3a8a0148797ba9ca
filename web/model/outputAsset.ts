// Output records: every medium the studio shows as a result is one
// `OutputAsset`, referred to by id from graph nodes, stored whole in workflow
// documents and the workspace session.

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
  /**
   * The remote output the record was made of: its own storage key, else the
   * URL it is fetched from. Unlike `url` it stays once the file is stored, so
   * a run followed again can tell which stored record is which output. A
   * record without it (a local one, or one of an older session) names none.
   */
  remoteSource?: string;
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
  /**
   * An edit of the output's text that its file may not hold yet: set with
   * the edit, dropped once the text is written. The workspace session keeps
   * it, so that a restore writes what a crash or a close kept from the disk;
   * a workflow document never carries it.
   */
  editUnwritten?: boolean;
}
