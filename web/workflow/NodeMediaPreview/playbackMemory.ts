// Where each node's player was, so that a player closed by scrolling away or
// by a new selection opens again at the same moment with the same settings.
// Bounded: a long session of many nodes keeps only the most recent players.

export interface PlaybackRecord {
  time: number;
  loop: boolean;
  muted: boolean;
  volume: number;
}

export const PLAYBACK_MEMORY_LIMIT = 256;

const FRESH: PlaybackRecord = { time: 0, loop: false, muted: false, volume: 1 };

const records = new Map<string, PlaybackRecord>();

export function playbackKey(nodeId: string, identity: string): string {
  return `${nodeId}:${identity}`;
}

/** The record of a player; reading it makes it the newest. */
export function readPlayback(key: string): PlaybackRecord {
  const record = records.get(key);
  if (record === undefined) return { ...FRESH };
  records.delete(key);
  records.set(key, record);
  return { ...record };
}

export function writePlayback(key: string, patch: Partial<PlaybackRecord>): void {
  const before = records.get(key) ?? FRESH;
  records.delete(key);
  records.set(key, { ...before, ...patch });
  while (records.size > PLAYBACK_MEMORY_LIMIT) {
    const oldest = records.keys().next().value;
    if (oldest === undefined) break;
    records.delete(oldest);
  }
}

export function hasPlayback(key: string): boolean {
  return records.has(key);
}

export function resetPlaybackMemory(): void {
  records.clear();
}
