// Durations measured from media elements, remembered across sessions so that
// a gallery shown again needs no media load to label its tiles.

const STORAGE_KEY = "zuvi-studio-media-durations";
const LIMIT = 3000;

// Insertion order is age order: a Map keeps it, newest last.
let durations: Map<string, number> | null = null;

function read(): Map<string, number> {
  if (durations !== null) return durations;
  durations = new Map();
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? "[]");
    if (Array.isArray(parsed)) {
      for (const pair of parsed) {
        if (Array.isArray(pair) && typeof pair[0] === "string" && typeof pair[1] === "number") {
          durations.set(pair[0], pair[1]);
        }
      }
    }
  } catch {
    // Unreadable content counts as an empty memory.
  }
  return durations;
}

export function rememberedMediaDuration(identity: string | undefined): number | undefined {
  return identity === undefined || identity === "" ? undefined : read().get(identity);
}

export function rememberMediaDuration(identity: string | undefined, seconds: number): void {
  if (identity === undefined || identity === "" || !Number.isFinite(seconds) || seconds <= 0) return;
  const memory = read();
  if (memory.get(identity) === seconds) return;
  memory.delete(identity);
  memory.set(identity, seconds);
  while (memory.size > LIMIT) {
    const oldest = memory.keys().next().value;
    if (oldest === undefined) break;
    memory.delete(oldest);
  }
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify([...memory]));
  } catch {
    // A full storage only costs a media load next time.
  }
}

/** Forgets what was read, so that the next use reads browser storage again. */
export function resetMediaDurationMemory(): void {
  durations = null;
}

/** A duration as two-digit minutes and seconds, rounded down: 75.9 s reads 01:15. */
export function formatMediaClock(seconds: number | undefined): string {
  const whole = seconds === undefined || !Number.isFinite(seconds) || seconds < 0 ? 0 : Math.floor(seconds);
  const minutes = Math.floor(whole / 60);
  return `${String(minutes).padStart(2, "0")}:${String(whole % 60).padStart(2, "0")}`;
}
