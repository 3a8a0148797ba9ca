// The numbers behind the audio player's drawing: how many waveform peaks a
// width deserves, the peaks of a decoded buffer, the spectrum's bars and the
// labels under them.

export const PEAKS_BEFORE_MEASURE = 256;
const MIN_PEAKS = 160;
const MAX_PEAKS = 720;
const PEAKS_PER_PIXEL = 1.75;
// Small width changes (a scrollbar, a resize by a pixel) must not decode the drawing again.
const PEAK_STEP = 12;

export const SPECTRUM_BARS = 32;
export const SPECTRUM_FFT_SIZE = 256;
export const SPECTRUM_SMOOTHING = 0.72;
export const FLAT_BAR = 0.04;
export const DEFAULT_NYQUIST_HZ = 24000;

/** The peak count for a waveform `width` pixels wide, given the count it has now. */
export function peakCountFor(width: number, current: number): number {
  if (!(width > 0)) return current;
  const wanted = Math.min(MAX_PEAKS, Math.max(MIN_PEAKS, Math.round(width * PEAKS_PER_PIXEL)));
  return Math.abs(wanted - current) > PEAK_STEP ? wanted : current;
}

export interface Peak {
  min: number;
  max: number;
}

/** What the peaks read of a decoded buffer. */
export interface SampleSource {
  readonly length: number;
  readonly numberOfChannels: number;
  getChannelData(channel: number): Float32Array;
}

export function flatPeaks(count: number): Peak[] {
  return Array.from({ length: count }, () => ({ min: 0, max: 0 }));
}

/** `count` min/max pairs over the channel mean, scaled so the loudest reaches 1. */
export function computePeaks(buffer: SampleSource | null, count: number): Peak[] {
  if (buffer === null || count <= 0) return flatPeaks(Math.max(0, count));
  const length = buffer.length;
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, index) => buffer.getChannelData(index));
  const window = Math.max(1, Math.floor(length / count));
  const peaks: Peak[] = [];
  let loudest = 0;
  for (let index = 0; index < count; index += 1) {
    const from = index * window;
    const to = index === count - 1 ? length : Math.min(length, (index + 1) * window);
    let min = Number.POSITIVE_INFINITY;
    let max = Number.NEGATIVE_INFINITY;
    for (let sample = from; sample < to; sample += 1) {
      let sum = 0;
      for (const channel of channels) sum += channel[sample] ?? 0;
      const value = channels.length === 0 ? 0 : sum / channels.length;
      if (value < min) min = value;
      if (value > max) max = value;
    }
    const peak = from < to ? { min, max } : { min: 0, max: 0 };
    loudest = Math.max(loudest, Math.abs(peak.min), Math.abs(peak.max));
    peaks.push(peak);
  }
  if (loudest <= 0.001) return peaks;
  const scale = (value: number) => Math.max(-1, Math.min(1, value / loudest));
  return peaks.map(({ min, max }) => ({ min: scale(min), max: scale(max) }));
}

/** The 32 bar values of one analyser frame of byte magnitudes. */
export function spectrumBars(bins: ArrayLike<number>): number[] {
  const count = bins.length;
  const step = Math.max(1, count / SPECTRUM_BARS);
  const bars: number[] = [];
  for (let bar = 0; bar < SPECTRUM_BARS; bar += 1) {
    const from = Math.floor(bar * step);
    const to = Math.min(count, Math.max(from + 1, Math.floor((bar + 1) * step)));
    let sum = 0;
    for (let bin = from; bin < to; bin += 1) sum += bins[bin] ?? 0;
    const average = to > from ? sum / (to - from) : 0;
    bars.push(Math.max(FLAT_BAR, Math.min(1, (average / 255) ** 0.72)));
  }
  return bars;
}

export function flatBars(): number[] {
  return Array.from({ length: SPECTRUM_BARS }, () => FLAT_BAR);
}

/** "0Hz", "750Hz", "6kHz", "7.5kHz", "12kHz". */
export function frequencyLabel(hertz: number): string {
  if (hertz < 1000) return `${Math.round(hertz)}Hz`;
  const kilo = hertz / 1000;
  const text = kilo < 10 ? kilo.toFixed(1).replace(/\.0$/, "") : kilo.toFixed(0);
  return `${text}kHz`;
}

/** The five labels under the spectrum: 0, ¼, ½, ¾ and all of the highest frequency. */
export function frequencyLabels(nyquistHz: number): string[] {
  return [0, 0.25, 0.5, 0.75, 1].map((part) => frequencyLabel(nyquistHz * part));
}

/** m:ss of whole seconds; "0:00" for an unknown or non-positive time. */
export function playerClock(seconds: number | undefined): string {
  if (seconds === undefined || !Number.isFinite(seconds) || seconds <= 0) return "0:00";
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
