// The export dialog's state and effects: its step, the focus it moves,
// Escape, and what its buttons start.

import { useLayoutEffect, useRef, useState } from "react";

import { DIALOG_FRAME_CLASSES as FRAME, raisedFraction, useModalDialog } from "../../shell";
import { startTimelineExport, type TimelineExportRun } from "./exportRun";
import type { ExportedFile, ExportStep } from "./exportSteps";

export function useTimelineExport(onClose: (result?: ExportedFile) => void) {
  const [state, setState] = useState<ExportStep>({ step: "setup" });
  const sectionRef = useRef<HTMLElement>(null);
  const stateRef = useRef(state);
  stateRef.current = state;
  const runRef = useRef<TimelineExportRun | null>(null);

  const close = () => {
    const current = stateRef.current;
    if (current.step === "running") return;
    onClose(current.step === "done" ? current.exported : undefined);
  };
  // Escape during a render does nothing: the render is stopped with its own button.
  useModalDialog(sectionRef, close);

  // In the commit that shows the step, so the focus is never a frame behind it.
  useLayoutEffect(() => {
    const dialog = sectionRef.current;
    const primary = dialog?.querySelector<HTMLButtonElement>(`button.${FRAME.primary}:not(:disabled)`);
    (primary ?? dialog)?.focus({ preventScroll: true });
  }, [state.step]);

  const onProgress = (fraction: number) =>
    setState((current) => {
      if (current.step !== "running") return current;
      const raised = raisedFraction(current.fraction, fraction);
      return raised === undefined ? current : { ...current, fraction: raised };
    });

  const runExport = async () => {
    setState({ step: "running", fraction: 0, stopping: false });
    const run = startTimelineExport(onProgress);
    runRef.current = run;
    const next = await run.ended;
    runRef.current = null;
    setState(next);
  };

  // The Stop belongs to the export the running step shows, sent or not yet.
  const cancelExport = () => {
    setState((current) => (current.step === "running" ? { ...current, stopping: true } : current));
    runRef.current?.stop();
  };

  return { state, sectionRef, close, runExport: () => void runExport(), cancelExport };
}
