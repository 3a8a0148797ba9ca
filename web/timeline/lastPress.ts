// Q, W, Ctrl+A and the preview's keys belong to the timeline only when the
// user last pressed inside the timeline or the preview; this remembers where.

const TIMELINE_AREAS = ".timeline-dock, [data-panel='preview']";

let pressedInTimeline = false;

export function lastPressWasInTimeline(): boolean {
  return pressedInTimeline;
}

if (typeof document !== "undefined") {
  document.addEventListener(
    "pointerdown",
    (event) => {
      pressedInTimeline = event.target instanceof Element && event.target.closest(TIMELINE_AREAS) !== null;
    },
    true,
  );
}
