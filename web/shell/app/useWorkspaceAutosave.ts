// Keeps the workspace session file current while the studio is shown, and
// owns the window's close: the session is flushed before the window goes,
// and when it cannot be, the user decides whether the window goes anyway.

import { useEffect, useRef } from "react";

import { destroyWindow, isDesktopApp, onWindowCloseRequested } from "../../bridge/host";
import { createSessionWriter, type SessionWriter, type WorkspaceSession } from "../../session";
import type { LiveList } from "./liveList";
import type { StudioOutput, WorkspaceSessionService } from "./studioServices";

export type SessionGetter = () => WorkspaceSession<unknown, unknown>;

/** Asks whether to close the window although the session could not be written; true closes it. */
export type CloseAnywayQuestion = (error: unknown) => Promise<boolean>;

/** Writes that must reach the disk before the window goes, awaited together with the session's. */
export type PreCloseFlush = () => Promise<void>;

const noPreCloseFlush: PreCloseFlush = () => Promise.resolve();

/** Writes again after a change of the workspace (graphs, timelines) or of the outputs it records. */
export function useWorkspaceAutosave(
  enabled: boolean,
  getSession: SessionGetter,
  onError: (error: unknown) => void,
  workspace: Pick<WorkspaceSessionService, "subscribeWorkspaceChanges">,
  outputs: LiveList<StudioOutput>,
  closeAnyway: CloseAnywayQuestion,
  flushBeforeClose: PreCloseFlush = noPreCloseFlush,
): void {
  const getSessionRef = useRef(getSession);
  const onErrorRef = useRef(onError);
  const closeAnywayRef = useRef(closeAnyway);
  const flushBeforeCloseRef = useRef(flushBeforeClose);
  getSessionRef.current = getSession;
  onErrorRef.current = onError;
  closeAnywayRef.current = closeAnyway;
  flushBeforeCloseRef.current = flushBeforeClose;
  const writerRef = useRef<SessionWriter | null>(null);

  useEffect(() => {
    if (!enabled || !isDesktopApp()) return undefined;
    const reportError = (error: unknown) => onErrorRef.current(error);
    const writer = createSessionWriter(() => getSessionRef.current(), undefined, reportError);
    writerRef.current = writer;
    const schedule = () => writer.schedule();
    const unsubscribeWorkspace = workspace.subscribeWorkspaceChanges(schedule);
    const unsubscribeOutputs = outputs.subscribe(schedule);

    // The host keeps the window open only while someone listens, so the
    // listener lives exactly as long as the studio is shown.
    let closing = false;
    let stopped = false;
    let unlisten: (() => void) | null = null;
    onWindowCloseRequested(async (request) => {
      request.preventDefault();
      if (closing) return;
      closing = true;
      try {
        try {
          await Promise.all([writer.flush(), flushBeforeCloseRef.current()]);
        } catch (error) {
          // A full disk or an unwritable folder must not keep the window
          // open for good: the user may close it, knowing what is lost.
          reportError(error);
          if (!(await closeAnywayRef.current(error))) {
            closing = false;
            return;
          }
        }
        await destroyWindow();
      } catch (error) {
        closing = false;
        reportError(error);
      }
    }).then(
      (remove) => {
        if (stopped) remove();
        else unlisten = remove;
      },
      reportError,
    );

    writer.schedule();

    return () => {
      stopped = true;
      writerRef.current = null;
      unsubscribeWorkspace();
      unsubscribeOutputs();
      unlisten?.();
      writer.cancel();
      writer.flush().catch(reportError);
    };
  }, [enabled, workspace, outputs]);

  // The tab list, the active tab and its title live in the shell's own
  // state, so every render may have changed the session.
  useEffect(() => {
    writerRef.current?.schedule();
  });
}
