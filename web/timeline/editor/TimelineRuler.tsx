// The ruler over the lanes and the playhead through them; pressing either
// places the playhead at the snapped pointer time and drags it.

import type { PointerEvent as ReactPointerEvent } from "react";

import { secondsToFrames } from "../model";
import { useTimelineStore } from "../timelineStore";
import { frameAtOffset, framePercent, type TimelineView } from "./axis";
import { followPointer, type Axis } from "./pointer";
import { rulerSteps, rulerTicks } from "./ruler";
import { snapTime } from "./snap";

/** A press that places the playhead where the pointer is and follows it until release. */
export function usePlayheadPress(axis: Axis, pointsExcluding: (ids: ReadonlySet<string>) => number[]): (event: ReactPointerEvent) => void {
  const setPlayhead = useTimelineStore((state) => state.setPlayheadSeconds);
  return (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const set = (clientX: number) => {
      const length = useTimelineStore.getState().timeline.durationSeconds;
      setPlayhead(snapTime(axis.secondsAt(clientX), pointsExcluding(new Set()), axis.radius(), { min: 0, max: length }));
    };
    set(event.clientX);
    followPointer((move) => set(move.clientX), () => undefined);
  };
}

export function TimelineRuler({ view, width, fps, total, onPress }: { view: TimelineView; width: number; fps: number; total: number; onPress(event: ReactPointerEvent): void }) {
  const steps = rulerSteps(total, fps, width, view.zoom);
  const ticks = rulerTicks(frameAtOffset(0, width, view, total), frameAtOffset(width, width, view, total), steps, fps);
  return (
    <div className="timeline-ruler" onPointerDown={onPress}>
      {ticks.map((tick) => (
        <span key={tick.frame} className={tick.major ? "ruler-tick major" : "ruler-tick"} style={{ left: `${framePercent(tick.frame, total)}%` }}>
          {tick.label}
        </span>
      ))}
    </div>
  );
}

/** The playhead line; it alone redraws while the timeline plays. */
export function Playhead({ fps, total, onPress }: { fps: number; total: number; onPress(event: ReactPointerEvent): void }) {
  const seconds = useTimelineStore((state) => state.timeline.playheadSeconds);
  return <div className="timeline-playhead" style={{ left: `${framePercent(secondsToFrames(seconds, fps), total)}%` }} onPointerDown={onPress} />;
}
