// What the lanes' pointer gestures share: following one press to its
// release, and the axis that turns pointer places into timeline places.

/** Runs `onMove` for every pointer move until release, then `onUp`; the window sees the pointer leave the element. */
export function followPointer(onMove: (event: PointerEvent) => void, onUp: (event: PointerEvent) => void): void {
  const up = (event: PointerEvent) => {
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", up);
    onUp(event);
  };
  window.addEventListener("pointermove", onMove);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", up);
}

/** The height of a track's row; the pointer's row is worked out from it. */
export const TRACK_HEIGHT = 56;

export interface Axis {
  /** Seconds under a client x, on whole frames. */
  secondsAt(clientX: number): number;
  pixelsPerFrame(): number;
  tickSeconds(): number[];
  radius(): number;
  rowAt(clientY: number): number;
}
