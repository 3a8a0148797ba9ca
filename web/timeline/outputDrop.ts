// A wire released over the timeline hands the timeline one output; the
// timeline editor decides where the clip goes or says why it cannot.

export const TIMELINE_OUTPUT_DROP_EVENT = "zuvi-studio:timeline-output-drop";

export interface TimelineOutputDropDetail {
  clientX: number;
  clientY: number;
  /** Absent when the dragged port has produced nothing yet. */
  outputId?: string;
}

export function dropOutputOnTimeline(clientX: number, clientY: number, outputId?: string): void {
  const detail: TimelineOutputDropDetail = outputId === undefined ? { clientX, clientY } : { clientX, clientY, outputId };
  window.dispatchEvent(new CustomEvent<TimelineOutputDropDetail>(TIMELINE_OUTPUT_DROP_EVENT, { detail }));
}
