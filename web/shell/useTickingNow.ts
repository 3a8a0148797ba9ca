import { useEffect, useState } from "react";

/**
 * The current time, redrawn every `periodMs` while `ticking`. A new
 * `restartKey` (another node, another run) starts the clock afresh, so the
 * first redraw after a switch never comes early.
 */
export function useTickingNow(ticking: boolean, periodMs: number, restartKey = ""): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!ticking) return undefined;
    const timer = window.setInterval(() => setNow(Date.now()), periodMs);
    return () => window.clearInterval(timer);
  }, [ticking, periodMs, restartKey]);
  return ticking ? now : Date.now();
}
