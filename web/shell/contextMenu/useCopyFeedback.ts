import { useCallback, useEffect, useRef, useState } from "react";

import { copyTextToClipboard, type TextField } from "./clipboardText";

export type CopyFeedbackState = "idle" | "copied" | "failed";

/** Long enough to read how the copy went, short enough that a second copy is offered again soon. */
export const COPY_FEEDBACK_MS = 2500;

export interface CopyFeedback {
  state: CopyFeedbackState;
  copy(text: string, field: TextField | null | undefined): void;
}

/**
 * A copy button's state: how the last copy went, back to idle
 * `COPY_FEEDBACK_MS` after the last answer. A new `shownKey` (another code,
 * another prompt) clears the feedback at once, and a copy answered after
 * that says nothing about what is shown now.
 */
export function useCopyFeedback(shownKey: string): CopyFeedback {
  // Each answer is a new state, so that a second copy restarts the wait.
  const [feedback, setFeedback] = useState<{ state: CopyFeedbackState; serial: number }>({ state: "idle", serial: 0 });
  const shown = useRef(0);

  useEffect(() => {
    shown.current += 1;
    setFeedback((current) => (current.state === "idle" ? current : { state: "idle", serial: current.serial + 1 }));
  }, [shownKey]);

  useEffect(() => {
    if (feedback.state === "idle") return undefined;
    const timer = window.setTimeout(
      () => setFeedback((current) => (current.serial === feedback.serial ? { state: "idle", serial: current.serial + 1 } : current)),
      COPY_FEEDBACK_MS,
    );
    return () => window.clearTimeout(timer);
  }, [feedback]);

  const copy = useCallback((text: string, field: TextField | null | undefined) => {
    const asked = shown.current;
    const settle = (state: CopyFeedbackState) => {
      if (shown.current === asked) setFeedback((current) => ({ state, serial: current.serial + 1 }));
    };
    copyTextToClipboard(text, field).then(
      () => settle("copied"),
      () => settle("failed"),
    );
  }, []);

  return { state: feedback.state, copy };
}
