// What the update flow keeps of a found update. Types only, so that naming
// them does not pull the on-demand check module into the main bundle.

/** An update the window shell holds in its resource table under `rid`. */
export interface StudioUpdate {
  readonly rid: number;
  readonly available: boolean;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;
  /** Frees the shell's resource. */
  close(): Promise<void>;
}

export interface UpdateCheckOptions {
  headers?: Record<string, string>;
  /** Limit of the whole exchange with the update server, in milliseconds. */
  timeout?: number;
}

/** A message of the install command's channel. */
export type StudioUpdateEvent =
  | { event: "progress"; receivedBytes: number; totalBytes: number | null }
  | { event: "installing" };
