// What the open editor knows of its clips' media: one entry per media key,
// and how wide the whole time axis is drawn, which decides the strip cells.

import { create } from "zustand";

export type MediaCacheStatus = "preparing" | "ready" | "failed";

export interface MediaCacheEntry {
  status: MediaCacheStatus;
  /** The media's probed length, once known. */
  durationSeconds?: number;
  /** Tiles of the thumbnail strip; only for a video whose strip is not its poster. */
  frameCount?: number;
  /** The strip, else the poster. */
  thumbnailUrl?: string;
  waveformPeaks?: number[];
}

export interface MediaCacheState {
  entries: Readonly<Record<string, MediaCacheEntry>>;
  /** Pixels the whole length of the timeline takes at the current zoom. */
  axisWidthPx: number;
}

export const useMediaCacheStore = create<MediaCacheState>()(() => ({ entries: {}, axisWidthPx: 0 }));

export function setMediaEntry(key: string, entry: MediaCacheEntry): void {
  useMediaCacheStore.setState((state) => ({ entries: { ...state.entries, [key]: entry } }));
}

/** Forgets every entry whose key is not kept. */
export function keepMediaEntries(keep: ReadonlySet<string>): void {
  const { entries } = useMediaCacheStore.getState();
  if (Object.keys(entries).every((key) => keep.has(key))) return;
  useMediaCacheStore.setState({ entries: Object.fromEntries(Object.entries(entries).filter(([key]) => keep.has(key))) });
}

export function resetMediaCache(): void {
  useMediaCacheStore.setState({ entries: {}, axisWidthPx: 0 });
}
