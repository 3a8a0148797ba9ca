// Generation statistics of the user page. The account's figures from the
// service and the count made on this device are both reduced to one
// `GenerationStats` record, so the page draws them alike.

import type { RunLogEntry, StudioOutput } from "../app/studioServices";

export const ACTIVITY_DAYS = 364;

export type GenerationKind = "image" | "video" | "audio" | "text";

export const GENERATION_KINDS: readonly GenerationKind[] = ["image", "video", "audio", "text"];

export type KindCounts = Record<GenerationKind, number>;

export interface ActivityCell {
  /** The local day, YYYY-MM-DD. */
  key: string;
  count: number;
  /** The day in the runtime's default locale: numeric day, short month, numeric year. */
  label: string;
  /** Shade of the cell, 0..4. */
  level: number;
}

export interface GenerationStats {
  totals: KindCounts;
  today: KindCounts;
  total: number;
  /** Exactly `ACTIVITY_DAYS` cells, oldest first; the last one is today. */
  activityCells: ActivityCell[];
}

export type CountsByDay = ReadonlyMap<string, number>;

/** Reply of GET /user/generation-stats; every member optional and unchecked. */
export interface GenerationStatsReply {
  totals?: unknown;
  today?: unknown;
  activity?: unknown;
}

function zeroCounts(): KindCounts {
  return { image: 0, video: 0, audio: 0, text: 0 };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function twoDigits(value: number): string {
  return value < 10 ? `0${value}` : String(value);
}

/** The local calendar day of a moment, YYYY-MM-DD. */
export function localDateKey(date: Date): string {
  const year = String(date.getFullYear()).padStart(4, "0");
  return `${year}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

/** The local day of a timestamp (text or epoch milliseconds); null when missing or unparsable. */
export function dayKeyOf(value: unknown): string | null {
  if (typeof value !== "string" && typeof value !== "number") {
    return null;
  }
  if (typeof value === "string" && value.trim() === "") {
    return null;
  }
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : localDateKey(date);
}

/** A finite number above 0 becomes the nearest whole number (halves up); anything else 0. */
export function normalizeCount(value: unknown): number {
  const number = typeof value === "number" ? value : typeof value === "string" ? Number(value) : Number.NaN;
  if (!Number.isFinite(number) || number <= 0) {
    return 0;
  }
  return Math.round(number);
}

function countsOf(value: unknown): KindCounts {
  const counts = zeroCounts();
  if (isRecord(value)) {
    for (const kind of GENERATION_KINDS) {
      counts[kind] = normalizeCount(value[kind]);
    }
  }
  return counts;
}

function sumOf(counts: KindCounts): number {
  return counts.image + counts.video + counts.audio + counts.text;
}

const DAY_KEY_FORM = /^\d{4}-\d{2}-\d{2}$/;

/**
 * The 364 cells ending today. Days are stepped by local calendar days from
 * today's local midnight, so a daylight-saving change never shifts a cell.
 */
export function activityGrid(counts: CountsByDay, now: Date = new Date()): ActivityCell[] {
  const formatter = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" });
  const year = now.getFullYear();
  const month = now.getMonth();
  const day = now.getDate();
  const cells: ActivityCell[] = [];
  let maximum = 0;
  for (let index = 0; index < ACTIVITY_DAYS; index += 1) {
    const date = new Date(year, month, day - (ACTIVITY_DAYS - 1 - index));
    const key = localDateKey(date);
    const count = counts.get(key) ?? 0;
    maximum = Math.max(maximum, count);
    cells.push({ key, count, label: formatter.format(date), level: 0 });
  }
  const scale = maximum > 0 ? maximum : 1;
  for (const cell of cells) {
    cell.level = cell.count === 0 ? 0 : Math.max(1, Math.ceil((cell.count / scale) * 4));
  }
  return cells;
}

/** The account's figures, or null when the service gave no reply (null, empty, 204). */
export function serverGenerationStats(reply: unknown, now: Date = new Date()): GenerationStats | null {
  if (reply === null || reply === undefined) {
    return null;
  }
  // A text reply (or anything else that is no object) yields zeros, not null.
  const record: GenerationStatsReply = isRecord(reply) ? reply : {};
  const totals = countsOf(record.totals);
  const today = countsOf(record.today);
  const byDay = new Map<string, number>();
  const activity = Array.isArray(record.activity) ? (record.activity as unknown[]) : [];
  for (const item of activity) {
    if (!isRecord(item)) {
      continue;
    }
    const dayText = item.date ?? item.day;
    if (typeof dayText !== "string" || dayText === "") {
      continue;
    }
    const key = DAY_KEY_FORM.test(dayText) ? dayText : dayKeyOf(dayText);
    if (key === null) {
      continue;
    }
    const count = normalizeCount(item.count);
    if (count === 0) {
      continue;
    }
    byDay.set(key, (byDay.get(key) ?? 0) + count);
  }
  return { totals, today, total: sumOf(totals), activityCells: activityGrid(byDay, now) };
}

/**
 * Whether an output enters the device count: generated results do; files
 * that exist only on this computer (imports, local text results, files found
 * in an outputs folder) do not.
 */
export function countsTowardStats(output: Pick<StudioOutput, "id" | "remoteStatus">): boolean {
  if (output.remoteStatus === "local-only") {
    return false;
  }
  return !output.id.startsWith("input-output-") && !output.id.startsWith("output-");
}

function isGenerationKind(value: unknown): value is GenerationKind {
  return value === "image" || value === "video" || value === "audio" || value === "text";
}

function present(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** The day a run log entry finished: the first present of finishedAt, updatedAt, startedAt. */
function runDayKey(entry: RunLogEntry): string | null {
  const stamp = [entry.finishedAt, entry.updatedAt, entry.startedAt].find(present);
  return dayKeyOf(stamp);
}

/** The count made on this device from the outputs list and the run log. */
export function localGenerationStats(
  outputs: readonly StudioOutput[],
  entries: readonly RunLogEntry[],
  now: Date = new Date(),
): GenerationStats {
  const totals = zeroCounts();
  const today = zeroCounts();
  const byDay = new Map<string, number>();
  const todayKey = localDateKey(now);
  const counted = new Set<string>();

  const add = (kind: GenerationKind, key: string): void => {
    totals[kind] += 1;
    if (key === todayKey) {
      today[kind] += 1;
    }
    byDay.set(key, (byDay.get(key) ?? 0) + 1);
  };

  for (const output of outputs) {
    if (!countsTowardStats(output) || !isGenerationKind(output.kind)) {
      continue;
    }
    const key = dayKeyOf(output.createdAt);
    if (key === null) {
      continue;
    }
    add(output.kind, key);
    counted.add(output.id);
  }

  for (const entry of entries) {
    if (entry.status !== "completed" || entry.outputKind !== "text") {
      continue;
    }
    // A cloud text result is both a counted output and a completed run: one generation, counted once.
    if (entry.outputAssetIds?.some((id) => counted.has(id)) === true) {
      continue;
    }
    const key = runDayKey(entry);
    if (key === null) {
      continue;
    }
    add("text", key);
  }

  return { totals, today, total: sumOf(totals), activityCells: activityGrid(byDay, now) };
}
