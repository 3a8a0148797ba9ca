// Ruler steps that stay readable at every zoom: majors at least 60 px apart,
// minors at least 6 px, whole seconds while frames are too narrow to name.

const MAJOR_MIN_PX = 60;
const MINOR_MIN_PX = 6;
const SECOND_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600];

export interface RulerSteps {
  major: number;
  minor: number;
}

export interface RulerTick {
  frame: number;
  major: boolean;
  label?: string;
}

function candidateSteps(fps: number): number[] {
  const divisors: number[] = [];
  for (let d = 1; d < fps; d += 1) if (fps % d === 0) divisors.push(d);
  return [...divisors, ...SECOND_STEPS.map((seconds) => seconds * fps)];
}

export function rulerSteps(totalFrames: number, fps: number, width: number, zoom: number): RulerSteps {
  const pixelsPerFrame = Math.max(1, width * zoom) / Math.max(1, totalFrames);
  const candidates = candidateSteps(fps);
  const major =
    candidates.find((step) => step * pixelsPerFrame >= MAJOR_MIN_PX && (pixelsPerFrame >= 6 || step % fps === 0)) ??
    candidates[candidates.length - 1]!;
  const minor = candidates.find((step) => major % step === 0 && step * pixelsPerFrame >= MINOR_MIN_PX) ?? major;
  return { major, minor };
}

const two = (value: number): string => String(value).padStart(2, "0");

/** "12f" inside a second; MM:SS on a whole second, H:MM:SS from one hour on. */
export function tickLabel(frame: number, fps: number): string {
  if (frame % fps !== 0) return `${frame % fps}f`;
  const seconds = frame / fps;
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = `${two(minutes)}:${two(seconds % 60)}`;
  return hours > 0 ? `${hours}:${rest}` : rest;
}

/** The ticks between two visible frames; majors carry labels. */
export function rulerTicks(firstFrame: number, lastFrame: number, steps: RulerSteps, fps: number): RulerTick[] {
  const ticks: RulerTick[] = [];
  const from = Math.ceil(Math.max(0, firstFrame) / steps.major) * steps.major;
  for (let frame = from; frame <= lastFrame; frame += steps.minor) {
    const major = frame % steps.major === 0;
    ticks.push(major ? { frame, major, label: tickLabel(frame, fps) } : { frame, major });
  }
  return ticks;
}
