// Keeps the workspace session file current while the studio is shown, and
// owns the window's close: the session is flushed before the window goes,
// and when it cannot be, the user decides whether the window goes anyway. A
// write that does not answer at all (a hung mount, a disk that stopped) keeps
// the window no longer than a bound. The writes start once the page has had
// every key typed before the close, whatever box they went to.

import { useEffect, useRef } from "react";

import { destroyWindow, isDesktopApp, onWindowCloseRequested } from "../../bridge/host";
import { keysStillComing } from "../../bridge/windowKeys";
import { createSessionWriter, type WorkspaceSession } from "../../session";
import type { LiveList } from "./liveList";
import { useOpenWorkflowsStore } from "./openWorkflowsStore";
import type { StudioOutput, WorkspaceSessionService } from "./studioServices";

export type SessionGetter = () => WorkspaceSession<unknown, unknown>;

/** Asks whether to close the window although the session could not be written; true closes it. */
export type CloseAnywayQuestion = (error: unknown) => Promise<boolean>;

/**
 * Writes that must reach the disk before the window goes, awaited together
 * with the session's and within the same bound; a rejection asks the user,
 * as a failed session write does.
 */
export type PreCloseFlush = () => Promise<void>;

const noPreCloseFlush: PreCloseFlush = () => Promise.resolve();

/** How long after its request a close waits for the writes in flight before the window goes without them. */
export const CLOSE_WRITE_WAIT_MS = 10_000;

/**
 * How long of that a close waits for the keys typed before it that are still
 * on their way to the page: the first half, so that the writes, which start
 * only after them, always have the other.
 */
export const CLOSE_KEYS_WAIT_MS = CLOSE_WRITE_WAIT_MS / 2;

/** Answers true once the work has succeeded, false when the time ran out first; rejects when it fails first. */
function settledWithin(work: Promise<unknown>, ms: number): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeUp = new Promise<boolean>((resolve) => {
    timer = setTimeout(() => resolve(false), ms);
  });
  return Promise.race([work.then(() => true), timeUp]).finally(() => clearTimeout(timer));
}

/**
 * Writes again after a change of the workspace (graphs, timelines), of the
 * tabs (their list, titles and the active one) or of the outputs it records.
 */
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

  useEffect(() => {
    if (!enabled || !isDesktopApp()) return undefined;
    const reportError = (error: unknown) => onErrorRef.current(error);
    const writer = createSessionWriter(() => getSessionRef.current(), undefined, reportError);
    const schedule = () => writer.schedule();
    const unsubscribeWorkspace = workspace.subscribeWorkspaceChanges(schedule);
    const unsubscribeOutputs = outputs.subscribe(schedule);
    // The tabs' part of the session: a render of the shell alone changes
    // nothing in it, and a status line that streams must not cost a write.
    const unsubscribeTabs = useOpenWorkflowsStore.subscribe((state, previous) => {
      if (state.workflows !== previous.workflows || state.activeWorkflowId !== previous.activeWorkflowId || state.draftPaths !== previous.draftPaths) {
        schedule();
      }
    });

    // The host keeps the window open only while someone listens, so the
    // listener lives exactly as long as the studio is shown.
    let closing = false;
    let stopped = false;
    let unlisten: (() => void) | null = null;
    onWindowCloseRequested(async (request) => {
      request.preventDefault();
      if (closing) return;
      closing = true;
      const requested = Date.now();
      try {
        try {
          // The last keys typed before the close may still be on their way,
          // and what they change belongs in the writes below.
          const missing = await keysStillComing(request.keysHanded, CLOSE_KEYS_WAIT_MS);
          if (missing > 0) {
            console.error(
              `[WorkspaceSession] ${missing} of the keys typed before the close did not reach the page within ${CLOSE_KEYS_WAIT_MS / 1000} s; the window's writes go without them`,
            );
          }
          // Writes run one after another, so a write that never answers
          // holds back the session's and nothing can overtake it: the close
          // gives up waiting instead, and the disk keeps what it had.
          let sessionWritten = false;
          let othersWritten = false;
          let sessionRewritten = false;
          // The session as the close finds it goes first, so that other
          // writes that never end leave it on disk with their marks.
          const session = writer.flush().then(() => {
            sessionWritten = true;
          });
          const others = Promise.resolve()
            .then(() => flushBeforeCloseRef.current())
            .then(() => {
              othersWritten = true;
            });
          // What those writes changed (the marks of the texts they wrote) is
          // written once more within the same bound; an unchanged session
          // is not written again.
          const settled = Promise.all([session, others])
            .then(() => writer.flush())
            .then(() => {
              sessionRewritten = true;
            });
          if (!(await settledWithin(settled, CLOSE_WRITE_WAIT_MS - (Date.now() - requested)))) {
            const seconds = CLOSE_WRITE_WAIT_MS / 1000;
            if (!sessionWritten) {
              console.error(`[WorkspaceSession] The last session write did not finish within ${seconds} s; the window closes without it`);
            }
            if (!othersWritten) {
              console.error(`[WorkspaceSession] The writes before closing did not finish within ${seconds} s; the window closes without them`);
            }
            if (sessionWritten && othersWritten && !sessionRewritten) {
              console.error(
                `[WorkspaceSession] The session write after the writes before closing did not finish within ${seconds} s; the window closes without it`,
              );
            }
          }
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
      unsubscribeWorkspace();
      unsubscribeOutputs();
      unsubscribeTabs();
      unlisten?.();
      writer.dispose();
      writer.flush().catch(reportError);
    };
  }, [enabled, workspace, outputs]);
}
