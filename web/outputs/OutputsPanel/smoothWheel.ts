// Smooth wheel scrolling of a gallery: the wheel sets a target and each frame
// closes part of the distance, so a long grid glides instead of jumping.

const TIME_CONSTANT_MS = 55;
const LINE_PIXELS = 16;

export function easedStep(distance: number, elapsedMs: number): number {
  const magnitude = Math.abs(distance);
  const step = Math.min(magnitude, Math.max(1, magnitude * (1 - Math.exp(-Math.max(1, elapsedMs) / TIME_CONSTANT_MS))));
  return Math.sign(distance) * step;
}

/** Takes over the element's vertical wheel scrolling; answers the function that gives it back. */
export function bindSmoothWheel(element: HTMLElement): () => void {
  const motion = window.matchMedia?.("(prefers-reduced-motion: reduce)");
  let target: number | null = null;
  let frame = 0;
  let last = 0;
  let expected = -1;

  const stop = () => {
    if (frame !== 0) cancelAnimationFrame(frame);
    frame = 0;
    target = null;
  };
  const tick = (now: number) => {
    if (target === null) return;
    const distance = target - element.scrollTop;
    const step = easedStep(distance, now - last);
    last = now;
    element.scrollTop += step;
    expected = element.scrollTop;
    if (Math.abs(target - element.scrollTop) < 0.5 || step === 0) {
      stop();
      return;
    }
    frame = requestAnimationFrame(tick);
  };
  const onWheel = (event: WheelEvent) => {
    if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (Math.abs(event.deltaX) > Math.abs(event.deltaY) || event.deltaY === 0) return;
    if (motion?.matches === true) return;
    const range = element.scrollHeight - element.clientHeight;
    if (range <= 0) return;
    event.preventDefault();
    const unit = event.deltaMode === 1 ? LINE_PIXELS : event.deltaMode === 2 ? element.clientHeight : 1;
    const delta = event.deltaY * unit;
    const sameWay = target !== null && Math.sign(target - element.scrollTop) === Math.sign(delta);
    const from = sameWay && target !== null ? target : element.scrollTop;
    target = Math.min(range, Math.max(0, from + delta));
    if (frame === 0) {
      last = performance.now();
      frame = requestAnimationFrame(tick);
    }
  };
  // A scroll the animation did not make (scroll bar, keys, a jump) wins.
  const onScroll = () => {
    if (target !== null && Math.abs(element.scrollTop - expected) > 1) stop();
  };
  element.addEventListener("wheel", onWheel, { passive: false });
  element.addEventListener("scroll", onScroll);
  element.addEventListener("pointerdown", stop);
  element.addEventListener("keydown", stop);
  motion?.addEventListener?.("change", stop);
  return () => {
    stop();
    element.removeEventListener("wheel", onWheel);
    element.removeEventListener("scroll", onScroll);
    element.removeEventListener("pointerdown", stop);
    element.removeEventListener("keydown", stop);
    motion?.removeEventListener?.("change", stop);
  };
}
