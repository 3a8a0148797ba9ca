// Files stored into a workflow's folder. Whoever stores one says so here;
// the panels that list the folder's files read it again. Outputs, the
// timeline and the canvas all store files, and both the Outputs and the
// Files panel follow them, so the news sits below every feature.

import { createListeners } from "./listeners";

export type ProjectOutputWrittenListener = (path: string) => void;

const written = createListeners<string>("Outputs");

/** Tells every listener that a file was stored at this path. */
export function notifyProjectOutputWritten(path: string): void {
  written.notify(path);
}

/** Hears of every file stored from now on; answers the removal. */
export function onProjectOutputWritten(listener: ProjectOutputWrittenListener): () => void {
  return written.listen(listener);
}
