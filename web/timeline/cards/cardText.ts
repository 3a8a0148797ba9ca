// Texts the two clip cards share. The cards read like the rest of the
// Inspector: starts on a 24 fps clock whatever the timeline's rate, so the
// same moment reads the same in every project.

import { durationText } from "../../outputs";
import { formatSecondsTimecode, framesToSeconds, normalizeFps, clipStartFrame, type Placed } from "../model";

const CARD_FPS = 24;
const SHORT_ID_LENGTH = 12;

export function cardStart(placed: Placed, fps: number): string {
  const rate = normalizeFps(fps);
  return formatSecondsTimecode(framesToSeconds(clipStartFrame(placed, rate), rate), CARD_FPS);
}

/** The short duration text; lengths it leaves out (0, for an in point at the start) still read as seconds. */
export function shortDuration(seconds: number): string {
  return durationText(seconds) ?? `${Number.isFinite(seconds) ? seconds : 0}s`;
}

export function shortId(id: string): string {
  return id.slice(0, SHORT_ID_LENGTH);
}
