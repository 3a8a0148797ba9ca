// A media file's length as FFmpeg reads it.

import { timelineServices } from "../timelineServices";

/** The probed length in seconds; undefined when the probe knows none. Probe failures propagate. */
export async function probeMediaSeconds(path: string): Promise<number | undefined> {
  const { durationSeconds } = await timelineServices.probe(path);
  return typeof durationSeconds === "number" && Number.isFinite(durationSeconds) && durationSeconds > 0 ? durationSeconds : undefined;
}
