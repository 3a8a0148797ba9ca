// Files stored into a workflow's folder. Whoever stores one says so here;
// the panels that list the folder's files read it again. Outputs, the
// timeline and the canvas all store files, and both the Outputs and the
// Files panel follow them, so the news sits below every feature.

export type ProjectOutputWrittenListener = (path: string) => void;

const listeners = new Set<ProjectOutputWrittenListener>();

/** Tells every listener that a file was stored at this path. */
export function notifyProjectOutputWritten(path: string): void {
  // A listener added or removed while one runs waits for the next file; a
  // listener that throws keeps the others from missing the news.
  for (const listener of [...listeners]) {
    try {
      listener(path);
    } catch (error) {
      console.error("[Outputs] A listener of written outputs failed", error);
    }
  }
}

/** Hears of every file stored from now on; answers the removal. */
export function onProjectOutputWritten(listener: ProjectOutputWrittenListener): () => void {
  // Each listening gets its own entry, so one listener added twice is also removed per listening.
  const entry: ProjectOutputWrittenListener = (path) => listener(path);
  listeners.add(entry);
  return () => listeners.delete(entry);
}
