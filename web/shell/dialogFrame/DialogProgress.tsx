// The step of a dialog while a long job runs: what it is at, a bar, and the
// one button that stops it (disabled once asked, until the job settles).

import { DIALOG_FRAME_CLASSES as FRAME } from "./dialogFrameClasses";

export interface DialogProgressProps {
  /** The status line, already worded with the percentage. */
  text: string;
  fraction: number;
  stopLabel: string;
  stopping: boolean;
  onStop(): void;
}

/** The whole percentage a bar at this fraction shows. */
export function progressPercent(fraction: number): number {
  return Math.round(fraction * 100);
}

export function DialogProgress({ text, fraction, stopLabel, stopping, onStop }: DialogProgressProps) {
  const percent = progressPercent(fraction);
  return (
    <>
      <p role="status">{text}</p>
      <div className={FRAME.bar} role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span style={{ width: `${percent}%` }} />
      </div>
      <footer>
        <button type="button" disabled={stopping} onClick={onStop}>
          {stopLabel}
        </button>
      </footer>
    </>
  );
}
