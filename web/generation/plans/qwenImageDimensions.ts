// The picture size Qwen Image 2.1 renders for a resolution and aspect ratio.
// The model works on edges that are multiples of 32, and the task service
// takes only the longer edge (`maxSize`).

export interface QwenImageDimensions {
  width: number;
  height: number;
  maxSize: number;
}

const SHORT_SIDES: Readonly<Record<string, number>> = { "720p": 720, "1080p": 1080, "2k": 1440, "4k": 2160 };

function ratioOf(aspectRatio: string): [number, number] {
  const parts = aspectRatio.split(":").map((part) => (part.trim() === "" ? Number.NaN : Number(part)));
  if (parts.length === 2 && parts.every((part) => Number.isFinite(part) && part > 0)) return [parts[0]!, parts[1]!];
  return [16, 9];
}

// An edge computed as 1280.0000000001 is 1280, not 1312.
const upTo32 = (edge: number): number => Math.ceil(edge / 32 - 1e-9) * 32;

export function qwenImageDimensions(resolution: string, aspectRatio: string): QwenImageDimensions {
  const shortSide = SHORT_SIDES[resolution.toLowerCase()] ?? 720;
  const [across, down] = ratioOf(aspectRatio);
  const scale = shortSide / Math.min(across, down);
  const width = across * scale;
  const height = down * scale;
  return { width: upTo32(width), height: upTo32(height), maxSize: Math.ceil(Math.max(width, height) - 1e-9) };
}
