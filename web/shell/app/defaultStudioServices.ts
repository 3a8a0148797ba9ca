// The shell on its own: what stands in for each subsystem until the
// composition root puts the real one in its place.

import { loadWorkspaceSession, type SessionAsset } from "../../session";
import { STUDIO_FRAME_COMPONENTS } from "./frameComponents";
import { emptyLiveList } from "./liveList";
import { useOpenWorkflowsStore } from "./openWorkflowsStore";
import type { OutputsService, StudioServices, WorkspaceSessionService } from "./studioServices";

/**
 * Without an outputs store the outputs of a restored session are kept here,
 * so that the next session write does not drop them.
 */
export function keptOutputs(): OutputsService {
  let kept: readonly SessionAsset[] = [];
  const listeners = new Set<() => void>();
  return {
    records: {
      getSnapshot: () => kept,
      subscribe(listener) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    },
    addRestoredOutputs(assets) {
      if (assets.length === 0) return;
      kept = [...kept, ...assets];
      for (const listener of [...listeners]) listener();
    },
  };
}

/** The session as the shell alone knows it: the file, and the tabs of the open-workflows store. */
export function shellWorkspaceSession(): WorkspaceSessionService {
  return {
    restoreWorkspaceSession: () => loadWorkspaceSession(),
    applySession: (session) => useOpenWorkflowsStore.getState().applySession(session),
    reopenLastWorkflow: null,
    collectOpenWorkflows: () => {
      const { workflows, draftPaths } = useOpenWorkflowsStore.getState();
      return workflows.map((workflow) => {
        const draft = draftPaths[workflow.id];
        return draft === undefined ? workflow : { ...workflow, storagePath: draft };
      });
    },
    subscribeWorkspaceChanges: () => () => undefined,
    flushPendingWrites: () => Promise.resolve(),
  };
}

/** The shell on its own: every subsystem left out or standing in. */
export function defaultStudioServices(): StudioServices {
  return {
    frame: STUDIO_FRAME_COMPONENTS,
    session: shellWorkspaceSession(),
    outputs: keptOutputs(),
    runLog: emptyLiveList(),
    workflow: null,
    pricing: null,
    storage: null,
    updates: null,
    ffmpeg: null,
  };
}
