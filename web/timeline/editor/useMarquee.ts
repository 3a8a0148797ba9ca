// A press on empty lane space: clears the selection, and a drag of a few
// pixels draws a marquee that selects the clips of unlocked tracks it touches.

import { useState, type RefObject, type PointerEvent as ReactPointerEvent } from "react";

import { useTimelineStore } from "../timelineStore";
import { isMarqueeDrag } from "./gestures";
import { followPointer } from "./pointer";
import { clearOtherSelections } from "./useTimelineKeyboard";

export interface Marquee {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Ids of the clip elements on unlocked tracks under the host that intersect the client rectangle. */
function clipsTouching(host: HTMLElement, left: number, right: number, top: number, bottom: number): string[] {
  return [...host.querySelectorAll<HTMLElement>(".timeline-track:not(.locked) .timeline-clip")]
    .filter((element) => {
      const box = element.getBoundingClientRect();
      return box.left < right && box.right > left && box.top < bottom && box.bottom > top;
    })
    .map((element) => element.dataset.clipId ?? "");
}

export function useMarquee(tracks: RefObject<HTMLDivElement | null>): { marquee: Marquee | null; onLaneDown(event: ReactPointerEvent<HTMLDivElement>): void } {
  const [marquee, setMarquee] = useState<Marquee | null>(null);
  const onLaneDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const state = useTimelineStore.getState();
    const modifier = event.ctrlKey || event.metaKey || event.shiftKey;
    const before = state.selectedClipIds;
    if (!modifier) state.selectClip(null);
    const origin = { x: event.clientX, y: event.clientY };
    const host = tracks.current;
    followPointer(
      (move) => {
        if (!isMarqueeDrag(move.clientX - origin.x, move.clientY - origin.y) || !host) return;
        const box = host.getBoundingClientRect();
        setMarquee({
          left: Math.min(origin.x, move.clientX) - box.left,
          top: Math.min(origin.y, move.clientY) - box.top,
          width: Math.abs(move.clientX - origin.x),
          height: Math.abs(move.clientY - origin.y),
        });
      },
      (up) => {
        setMarquee(null);
        if (!host || !isMarqueeDrag(up.clientX - origin.x, up.clientY - origin.y)) return;
        const hit = clipsTouching(host, Math.min(origin.x, up.clientX), Math.max(origin.x, up.clientX), Math.min(origin.y, up.clientY), Math.max(origin.y, up.clientY));
        useTimelineStore.getState().selectClips(modifier ? [...before, ...hit] : hit);
        if (hit.length > 0) clearOtherSelections();
      },
    );
  };
  return { marquee, onLaneDown };
}
