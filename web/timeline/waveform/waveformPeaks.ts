// The waveform of a clip: the peaks file the native media cache wrote, and
// the SVG path of the part of it that a clip shows.

import { readOutputFile } from "../../bridge";

/** The drawing box of one clip's waveform, stretched over the clip. */
export const WAVEFORM_WIDTH = 640;
export const WAVEFORM_HEIGHT = 54;
/** Below this the loudest peak is not stretched to full height, so silence stays flat. */
const MIN_SCALE = 0.08;

function clampUnit(value: number): number {
  return Math.min(1, Math.max(0, value));
}

/**
 * The peaks of a peaks file, each a finite number within 0..1 (others are
 * dropped); nothing for an empty path. Read and parse failures propagate.
 */
export async function readWaveformPeaks(path: string | null | undefined): Promise<number[] | undefined> {
  if (!path) {
    return undefined;
  }
  const file = await readOutputFile(path);
  const document: unknown = JSON.parse(new TextDecoder("utf-8").decode(file.bytes));
  const peaks =
    typeof document === "object" && document !== null && "peaks" in document && Array.isArray(document.peaks)
      ? (document.peaks as unknown[])
      : [];
  return peaks
    .filter((value): value is number => typeof value === "number" && Number.isFinite(value))
    .map(clampUnit);
}

export interface WaveformView {
  /** Every peak of the media file. */
  peaks: readonly number[];
  /** Where the clip starts in its media, in seconds (0 when absent). */
  inPointSeconds?: number | null;
  clipDurationSeconds: number;
  /** Media seconds per timeline second (at least 0.01; 1 when absent). */
  speed?: number | null;
  /** The media file's probed length, when known. */
  mediaDurationSeconds?: number | null;
  /** 0..1; 1 when absent. */
  volume?: number | null;
}

function finiteOr(value: number | null | undefined, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export type ShownMedia = Omit<WaveformView, "peaks">;

/**
 * The part of its media a clip shows, as fractions 0..1 of the media's
 * length (the clip's own end counts as the length when it reaches further).
 * The thumbnail strip picks its tiles from the same range.
 */
export function shownRange(view: ShownMedia): { from: number; to: number } {
  const inPoint = Math.max(0, finiteOr(view.inPointSeconds, 0));
  const speed = Math.max(0.01, finiteOr(view.speed, 1));
  const end = inPoint + Math.max(0, finiteOr(view.clipDurationSeconds, 0)) * speed;
  const length = Math.max(end, finiteOr(view.mediaDurationSeconds, 0), 0.001);
  return { from: inPoint / length, to: end / length };
}

/** The peaks the clip shows, reduced to at most one per drawn line by taking each run's maximum. */
export function shownPeaks(view: WaveformView): number[] {
  const count = view.peaks.length;
  if (count === 0) {
    return [];
  }
  const { from, to } = shownRange(view);
  const first = Math.min(count - 1, Math.floor(from * count));
  const slice = view.peaks.slice(first, Math.max(first + 1, Math.ceil(to * count)));
  if (slice.length <= WAVEFORM_WIDTH) {
    return slice;
  }
  const run = Math.ceil(slice.length / WAVEFORM_WIDTH);
  const reduced: number[] = [];
  for (let start = 0; start < slice.length; start += run) {
    reduced.push(Math.max(...slice.slice(start, start + run)));
  }
  return reduced;
}

/**
 * One vertical line per shown peak, from the bottom of the 640 x 54 box up to
 * the peak's height relative to the file's loudest peak, scaled by the volume.
 * Empty when there are no peaks.
 */
export function waveformPath(view: WaveformView): string {
  const values = shownPeaks(view);
  if (values.length === 0) {
    return "";
  }
  const scale = Math.max(MIN_SCALE, ...view.peaks);
  const volume = clampUnit(finiteOr(view.volume, 1));
  const last = values.length - 1;
  let path = "";
  values.forEach((value, index) => {
    const x = last === 0 ? 0 : (index / last) * WAVEFORM_WIDTH;
    const y = WAVEFORM_HEIGHT - Math.min(1, Math.abs(value) / scale) * WAVEFORM_HEIGHT * volume;
    path += `M${x.toFixed(2)} ${WAVEFORM_HEIGHT.toFixed(2)}V${y.toFixed(2)}`;
  });
  return path;
}
