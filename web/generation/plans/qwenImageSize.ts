// The picture size Qwen Image 2.1 renders for a resolution and aspect ratio.
// The model works on edges that are multiples of 32, so the Inspector shows
// the size the result will really have; the task service takes only the
// longer edge (`maxSize`).

export interface QwenImageSize {
  width: number;
  height: number;
  maxSize: number;
}

const SHORT_SIDES: Readonly<Record<string, number>> = { "720p": 720, "1080p": 1080, "2k": 1440, "4k": 2160 };
const DEFAULT_SHORT_SIDE = 720;
const DEFAULT_RATIO: readonly [number, number] = [16, 9];
const RATIO = /^\s*(\d+(?:\.\d+)?|\.\d+)\s*:\s*(\d+(?:\.\d+)?|\.\d+)\s*$/;

function ratioOf(text: string | null | undefined): readonly [number, number] {
  const match = typeof text === "string" ? RATIO.exec(text) : null;
  const across = Number(match?.[1]);
  const down = Number(match?.[2]);
  return across > 0 && down > 0 && Number.isFinite(across) && Number.isFinite(down) ? [across, down] : DEFAULT_RATIO;
}

// An edge computed as 1280.0000000001 is 1280, not 1312 (or 1281).
const upTo = (edge: number, step: number): number => Math.ceil(edge / step - 1e-9) * step;

export function qwenImageSize(resolution: string | null | undefined, aspectRatio: string | null | undefined): QwenImageSize {
  const shortSide = SHORT_SIDES[typeof resolution === "string" ? resolution.trim().toLowerCase() : ""] ?? DEFAULT_SHORT_SIDE;
  const [across, down] = ratioOf(aspectRatio);
  const scale = shortSide / Math.min(across, down);
  const width = across * scale;
  const height = down * scale;
  return { width: upTo(width, 32), height: upTo(height, 32), maxSize: upTo(Math.max(width, height), 1) };
}
