// The pixel size one image model renders for a resolution and aspect ratio:
// it works on sides that are multiples of 32, so the Inspector shows the
// size the result will really have.

export interface PixelSize {
  width: number;
  height: number;
}

const SHORT_SIDES: Readonly<Record<string, number>> = { "720p": 720, "1080p": 1080, "2k": 1440, "4k": 2160 };
const DEFAULT_SHORT_SIDE = 720;
const DEFAULT_RATIO: readonly [number, number] = [16, 9];
const RATIO = /^\s*(\d+(?:\.\d+)?|\.\d+)\s*:\s*(\d+(?:\.\d+)?|\.\d+)\s*$/;

function ratioOf(text: string | null | undefined): readonly [number, number] {
  const match = typeof text === "string" ? RATIO.exec(text) : null;
  const width = Number(match?.[1]);
  const height = Number(match?.[2]);
  return width > 0 && height > 0 && Number.isFinite(width) && Number.isFinite(height) ? [width, height] : DEFAULT_RATIO;
}

// A side computed as 1280.0000000001 is 1280, not 1312.
const upToMultipleOf32 = (side: number): number => Math.ceil(side / 32 - 1e-9) * 32;

/** Width and height in pixels: the shorter side set by the resolution, each side rounded up to a multiple of 32. */
export function qwenImageSize(resolution: string | null | undefined, aspectRatio: string | null | undefined): PixelSize {
  const short = SHORT_SIDES[typeof resolution === "string" ? resolution.trim().toLowerCase() : ""] ?? DEFAULT_SHORT_SIDE;
  const [width, height] = ratioOf(aspectRatio);
  const shorter = Math.min(width, height);
  return { width: upToMultipleOf32((short * width) / shorter), height: upToMultipleOf32((short * height) / shorter) };
}
