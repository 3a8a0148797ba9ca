// Lyrics of generated music: plain text, LRC time tags, or the aligned line
// lists that providers answer in several shapes. The output views, the
// Inspector and the timeline all read them through these functions.

import { firstTrimmed, objectOf, type JsonObject } from "./values";

export interface LyricLine {
  startSeconds: number;
  endSeconds?: number;
  text: string;
}

const SECTION_LABELS = new Set([
  "instrumental",
  "inst",
  "music",
  "intro",
  "outro",
  "verse",
  "chorus",
  "pre chorus",
  "post chorus",
  "bridge",
  "hook",
  "refrain",
  "interlude",
  "solo",
  "guitar solo",
  "drop",
  "break",
  "silence",
]);
const NUMBERED_SECTION = /^(verse|chorus|bridge|hook|intro|outro|interlude|drop|break) *\d+$/;
const PUNCTUATION_ONLY = /^[\s[\]().,;:!?'"-]*$/;

/** A lyric line as shown, or undefined for an empty line or a section marker such as "[Chorus]". */
export function cleanLyricText(text: string): string | undefined {
  const cleaned = text.trim().replace(/\s+/g, " ");
  if (cleaned === "") return undefined;
  const bracketed = /^\[(.+)\]$/.exec(cleaned);
  const label = (bracketed?.[1] ?? cleaned)
    .toLowerCase()
    .replace(/[_-]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  if (SECTION_LABELS.has(label) || NUMBERED_SECTION.test(label)) return undefined;
  if (PUNCTUATION_ONLY.test(cleaned)) return undefined;
  return cleaned;
}

const CLOCK = /^(\d+):(\d{1,2})(?::(\d{1,2}))?(?:[.:](\d{1,3}))?$/;
const LEADING_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)/;

function fromMilliseconds(value: number): number {
  return value > 1000 ? value / 1000 : value;
}

/** A time in seconds: numbers above 1000 are milliseconds; texts may be m:ss(.f) or h:mm:ss(.f). */
export function lyricTime(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? fromMilliseconds(value) : undefined;
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  const clock = CLOCK.exec(text);
  if (clock) {
    const [, first = "0", second = "0", third, fraction] = clock;
    const thousandths = fraction === undefined ? 0 : Number(fraction.padEnd(3, "0")) / 1000;
    const whole =
      third === undefined
        ? Number(first) * 60 + Number(second)
        : Number(first) * 3600 + Number(second) * 60 + Number(third);
    return whole + thousandths;
  }
  const leading = LEADING_NUMBER.exec(text);
  if (!leading) return undefined;
  const number = Number(leading[0]);
  return Number.isFinite(number) ? fromMilliseconds(number) : undefined;
}

function firstTime(object: JsonObject, names: readonly string[]): number | undefined {
  for (const name of names) {
    const time = lyricTime(object[name]);
    if (time !== undefined) return time;
  }
  return undefined;
}

function lineOf(element: unknown): LyricLine | undefined {
  if (Array.isArray(element)) {
    const parts = element as unknown[];
    if (parts.length < 2) return undefined;
    const [a, b, c] = parts;
    const start = lyricTime(a);
    const raw = firstTrimmed(c, b);
    const text = raw === undefined ? undefined : cleanLyricText(raw);
    if (start === undefined || text === undefined) return undefined;
    const end = typeof c === "string" ? lyricTime(b) : undefined;
    return end === undefined ? { startSeconds: start, text } : { startSeconds: start, endSeconds: end, text };
  }
  const object = objectOf(element);
  if (object === undefined) return undefined;
  const raw = firstTrimmed(object.text, object.lyric, object.lyrics, object.line, object.sentence, object.word);
  const text = raw === undefined ? undefined : cleanLyricText(raw);
  const start = firstTime(object, ["startSeconds", "start", "startTime", "start_time", "time", "timestamp", "begin"]);
  if (text === undefined || start === undefined) return undefined;
  const end = firstTime(object, ["endSeconds", "end", "endTime", "end_time"]);
  const duration = firstTime(object, ["durationSeconds", "duration"]);
  const endSeconds = end ?? (duration === undefined ? undefined : start + duration);
  return endSeconds === undefined ? { startSeconds: start, text } : { startSeconds: start, endSeconds, text };
}

/** Sorted by start (a stable sort keeps equal starts in order); a line without an end ends where the next begins. */
function ordered(lines: LyricLine[]): LyricLine[] {
  const sorted = [...lines].sort((a, b) => a.startSeconds - b.startSeconds);
  return sorted.map((line, index) => {
    const next = sorted[index + 1];
    return line.endSeconds === undefined && next !== undefined ? { ...line, endSeconds: next.startSeconds } : line;
  });
}

const TIME_TAG = /\[[\d:.]+\]/g;

export function parseLrcLyrics(text: string | undefined): LyricLine[] {
  if (text === undefined) return [];
  const lines: LyricLine[] = [];
  for (const row of text.split(/\r?\n/)) {
    const tags = row.match(TIME_TAG);
    if (!tags) continue;
    const lineText = cleanLyricText(row.replace(TIME_TAG, ""));
    if (lineText === undefined) continue;
    for (const tag of tags) {
      const start = lyricTime(tag.slice(1, -1));
      if (start !== undefined) lines.push({ startSeconds: start, text: lineText });
    }
  }
  return ordered(lines);
}

const NESTED_LYRIC_MEMBERS = [
  "lines",
  "sentences",
  "segments",
  "lyrics",
  "alignedLyrics",
  "aligned_lyrics",
  "asset",
  "metadata",
  "task",
  "resultPayload",
  "data",
  "result",
];

export function parseLyricLines(value: unknown): LyricLine[] {
  if (Array.isArray(value)) {
    const lines = (value as unknown[]).map(lineOf).filter((line): line is LyricLine => line !== undefined);
    return lines.length > 0 ? ordered(lines) : [];
  }
  if (typeof value === "string") return parseLrcLyrics(value);
  const object = objectOf(value);
  if (object === undefined) return [];
  for (const name of NESTED_LYRIC_MEMBERS) {
    const lines = parseLyricLines(object[name]);
    if (lines.length > 0) return lines;
  }
  return [];
}

/** The line being sung at time t: −1 before the first line or without lines. */
export function activeLyricIndex(lines: readonly LyricLine[], t: number): number {
  if (lines.length === 0 || !Number.isFinite(t)) return -1;
  let lastStarted = -1;
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index] as LyricLine;
    const end = line.endSeconds ?? lines[index + 1]?.startSeconds ?? Number.POSITIVE_INFINITY;
    if (line.startSeconds <= t && t < end) return index;
    if (line.startSeconds <= t) lastStarted = index;
  }
  return lastStarted;
}

/** The lines of a lyrics text without time tags and section markers. */
export function lyricTextLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((row) => cleanLyricText(row.replace(TIME_TAG, "")))
    .filter((row): row is string => row !== undefined);
}
