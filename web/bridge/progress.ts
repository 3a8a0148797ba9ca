import { createChannel, type ZuviHostChannel } from "./host";
import type { DownloadProgress } from "./types";

export type ProgressCallback<T> = (progress: T) => void;
export type DownloadProgressCallback = ProgressCallback<DownloadProgress>;
export type FractionCallback = ProgressCallback<number>;

/** A new channel for one call; without a callback its messages are dropped. */
export function progressChannel<T>(callback?: ProgressCallback<T> | null): ZuviHostChannel {
  return createChannel<T>((message) => callback?.(message));
}
