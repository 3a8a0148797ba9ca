// The video player's controls hide while the video plays so that the
// picture stays clear: they show on a move and hide again after a pause of
// the pointer, never while a control is held.

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

export const CONTROLS_HIDE_MS = 1500;

export function useControlsHide(video: RefObject<HTMLVideoElement | null>) {
  const [controlsShown, setControlsShown] = useState(true);
  const pressing = useRef(false);
  const hideTimer = useRef<number | undefined>(undefined);

  const clearHide = () => window.clearTimeout(hideTimer.current);
  const reveal = useCallback(() => {
    setControlsShown(true);
    window.clearTimeout(hideTimer.current);
    hideTimer.current = window.setTimeout(() => {
      if (!pressing.current && video.current !== null && !video.current.paused) setControlsShown(false);
    }, CONTROLS_HIDE_MS);
  }, [video]);

  useEffect(() => () => window.clearTimeout(hideTimer.current), []);

  useEffect(() => {
    // Letting go of a control starts the countdown that a press held off.
    const release = () => {
      if (!pressing.current) return;
      pressing.current = false;
      reveal();
    };
    window.addEventListener("pointerup", release);
    window.addEventListener("pointercancel", release);
    window.addEventListener("blur", release);
    return () => {
      window.removeEventListener("pointerup", release);
      window.removeEventListener("pointercancel", release);
      window.removeEventListener("blur", release);
    };
  }, [reveal]);

  return {
    controlsShown,
    reveal,
    press() {
      pressing.current = true;
    },
    /** The pointer left the player: a playing video hides its controls at once, unless one is held. */
    leave() {
      if (pressing.current) return;
      clearHide();
      setControlsShown(false);
    },
  };
}
