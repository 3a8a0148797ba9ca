import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { normalizeFps, snapSecondsToFrame } from "../model";
import { useTimelineStore } from "../timelineStore";
import { playbackStart, playbackStep, playheadUpdate } from "./previewModel";

export interface PreviewPlayback {
  isPlaying: boolean;
  isLooping: boolean;
  rate: number;
  togglePlay(): void;
  toggleLoop(): void;
  /** Stops playback and moves the playhead to the snapped, clamped time. */
  seek(seconds: number): void;
}

/** Plays the timeline in real time by moving the playhead on animation frames. */
export function usePreviewPlayback(): PreviewPlayback {
  const length = useTimelineStore((state) => state.timeline.durationSeconds);
  // The same rate the panel's timecodes and the model's frames use.
  const rate = normalizeFps(useTimelineStore((state) => state.timeline.fps));
  const [isPlaying, setPlaying] = useState(false);
  const [isLooping, setLooping] = useState(false);
  const loopingRef = useRef(isLooping);
  loopingRef.current = isLooping;

  useEffect(() => {
    if (!isPlaying) return undefined;
    const store = useTimelineStore.getState();
    let start = playbackStart(store.timeline.playheadSeconds, length, rate);
    store.setPlayheadSeconds(start);
    let shown = start;
    let clockStart = performance.now();
    let handle = 0;
    const tick = (now: number) => {
      const step = playbackStep(start, Math.max(0, now - clockStart) / 1000, length, loopingRef.current);
      if (step.restartAt !== undefined) {
        start = step.restartAt;
        clockStart = now;
      }
      const next = playheadUpdate(step.time, shown, length, rate, step.stopped || step.restartAt !== undefined);
      if (next !== undefined) {
        shown = next;
        useTimelineStore.getState().setPlayheadSeconds(next);
      }
      if (step.stopped) {
        setPlaying(false);
        return;
      }
      handle = requestAnimationFrame(tick);
    };
    handle = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(handle);
  }, [isPlaying, length, rate]);

  useEffect(() => {
    if (length <= 0) setPlaying(false);
  }, [length]);

  const togglePlay = useCallback(() => setPlaying((playing) => !playing && length > 0), [length]);
  const toggleLoop = useCallback(() => setLooping((looping) => !looping), []);
  const seek = useCallback(
    (seconds: number) => {
      setPlaying(false);
      const clamped = Math.min(Math.max(0, seconds), Math.max(0, length));
      useTimelineStore.getState().setPlayheadSeconds(Math.min(length, snapSecondsToFrame(clamped, rate)));
    },
    [length, rate],
  );
  // One object per state, so that the key listener is not re-attached on every playhead move.
  return useMemo(() => ({ isPlaying, isLooping, rate, togglePlay, toggleLoop, seek }), [isPlaying, isLooping, rate, togglePlay, toggleLoop, seek]);
}
