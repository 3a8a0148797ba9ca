// Where the playhead stands.

import { framesToSeconds, normalizeFps, secondsToFrames } from "../model";
import type { PlayheadActions, TimelineSlice } from "./state";

export const playheadSlice: TimelineSlice<PlayheadActions> = (set, get) => ({
  setPlayheadSeconds: (seconds) => {
    const { timeline } = get();
    const fps = normalizeFps(timeline.fps);
    const frame = Math.min(secondsToFrames(seconds, fps), timeline.durationFrames ?? Infinity);
    if (frame === timeline.playheadFrame) return;
    set({ timeline: { ...timeline, playheadFrame: frame, playheadSeconds: framesToSeconds(frame, fps) } });
  },
});
