// The lyric lines an audio player shows and which of them is being sung.

import { activeLyricIndex, alignedLyricsOf, lyricTextLines, lyricsOf, type LyricLine } from "../../outputs";

export type LyricMark = "past" | "current" | "next";

export interface ShownLyrics {
  aligned: LyricLine[];
  plain: string[];
}

/** Aligned lines with their text re-split and joined; empty ones dropped. Plain lines only without them. */
export function shownLyricsOf(metadata: unknown): ShownLyrics {
  const aligned = alignedLyricsOf(metadata)
    .map((line) => ({ ...line, text: lyricTextLines(line.text).join(" ") }))
    .filter((line) => line.text !== "");
  if (aligned.length > 0) return { aligned, plain: [] };
  const text = lyricsOf(metadata);
  return { aligned: [], plain: text === undefined ? [] : lyricTextLines(text) };
}

export function hasLyrics(lyrics: ShownLyrics): boolean {
  return lyrics.aligned.length > 0 || lyrics.plain.length > 0;
}

/** Each aligned line's mark at `time`: before the first line every line is still to come. */
export function lyricMarks(lines: readonly LyricLine[], time: number): LyricMark[] {
  const current = activeLyricIndex(lines, time);
  return lines.map((_, index) => (current < 0 || index > current ? "next" : index === current ? "current" : "past"));
}
