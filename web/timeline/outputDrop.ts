// A wire released over the timeline hands the timeline one output; the
// timeline editor decides where the clip goes or says why it cannot. The
// timeline's face to the workflow takes the drop and passes it to the lanes
// on screen; with no lanes shown the drop goes nowhere.

import { createListeners } from "../model";

export interface TimelineOutputDrop {
  clientX: number;
  clientY: number;
  /** Absent when the dragged port has produced nothing yet. */
  outputId?: string;
}

export type OutputDropTaker = (drop: TimelineOutputDrop) => void;

const takers = createListeners<TimelineOutputDrop>("Timeline");

export function dropOutputOnTimeline(drop: TimelineOutputDrop): void {
  takers.notify(drop);
}

/** The lanes take the drops while they are shown; answers the removal. */
export function takeOutputDrops(take: OutputDropTaker): () => void {
  return takers.listen(take);
}
