// The bar under a zoomed timeline: its thumb shows and drags the view.

import type { PointerEvent as ReactPointerEvent } from "react";

import { centreViewAt, dragPanThumb, panThumb, type TimelineView } from "./axis";
import { followPointer } from "./pointer";

export function PanBar({ view, width, onView }: { view: TimelineView; width: number; onView(view: TimelineView): void }) {
  const thumb = panThumb(view);
  const onDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const onThumb = (event.target as HTMLElement).classList.contains("timeline-pan-thumb");
    const start = onThumb ? view : centreViewAt(view, event.clientX - box.left, width);
    if (!onThumb) onView(start);
    const startX = event.clientX;
    followPointer((move) => onView(dragPanThumb(start, move.clientX - startX, width)), () => undefined);
  };
  return (
    <div className="timeline-pan-bar" onPointerDown={onDown}>
      <div className="timeline-pan-thumb" style={{ width: `${thumb.widthPercent}%`, left: thumb.left }} />
    </div>
  );
}
