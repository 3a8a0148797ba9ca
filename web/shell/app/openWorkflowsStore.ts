// The open workflows of the studio: the tab list, the active tab, the draft
// document recorded per tab, whether a save is running and whether restored
// runs still wait to be re-attached. The shell renders the tabs and the busy
// mark from it; the workflow controller is the one that changes it.

import { create } from "zustand";

import { translate } from "../../i18n/i18n";
import { randomId } from "../randomId";
import type { SessionGraphLike, WorkspaceSession } from "../../session";

export const ACTIVE_WORKFLOW_PATH_KEY = "zuvi-studio.activeProjectWorkflowPath";
export const WORKFLOW_TITLE_KEY = "zuvi-studio.workflowTitle";

/** One open tab. The active entry's path and title are live; its graph and timeline are as last taken out of the stores. */
export interface OpenWorkflow {
  id: string;
  title: string;
  path: string | null;
  graph: SessionGraphLike | null;
  timeline: unknown;
  storagePath?: string;
  /**
   * The digest of the document's graph and timeline when the workflow was
   * last opened or saved; its graph and timeline differ from the document
   * while theirs differs.
   */
  savedDigest?: string;
}

export interface OpenWorkflowsState {
  workflows: OpenWorkflow[];
  activeWorkflowId: string;
  /** Draft document path by workflow id, for tabs never saved. */
  draftPaths: Record<string, string>;
  savingWorkflow: boolean;
  /** Set by a session restore: once the active folder is known, its runs are re-attached to their remote tasks. */
  sessionRestorePending: boolean;
  /** The tabs whose work is not in their document (or, for a draft, in no document at all), in tab order. */
  modifiedWorkflowIds: string[];
  /** Fills an empty list with the one workflow of a fresh start. */
  ensureInitialWorkflow(): void;
  /** Puts a restored session's tabs in place and activates its active tab. */
  applySession(session: WorkspaceSession): void;
  setSavingWorkflow(saving: boolean): void;
}

export function newWorkflowId(): string {
  return `workflow-${randomId(6)}`;
}

function readStored(key: string): string | null {
  try {
    const value = window.localStorage.getItem(key);
    return value === null || value === "" ? null : value;
  } catch {
    return null;
  }
}

export function rememberActive(workflow: OpenWorkflow | undefined): void {
  try {
    if (workflow?.path) window.localStorage.setItem(ACTIVE_WORKFLOW_PATH_KEY, workflow.path);
    else window.localStorage.removeItem(ACTIVE_WORKFLOW_PATH_KEY);
    if (workflow) window.localStorage.setItem(WORKFLOW_TITLE_KEY, workflow.title);
  } catch {
    // Browser storage out of reach: the tabs still work for this run.
  }
}

export const useOpenWorkflowsStore = create<OpenWorkflowsState>()((set, get) => ({
  workflows: [],
  activeWorkflowId: newWorkflowId(),
  draftPaths: {},
  savingWorkflow: false,
  sessionRestorePending: false,
  modifiedWorkflowIds: [],

  ensureInitialWorkflow() {
    if (get().workflows.length > 0) return;
    const workflow: OpenWorkflow = {
      id: get().activeWorkflowId,
      title: readStored(WORKFLOW_TITLE_KEY) ?? translate("workflowDocs.untitled"),
      path: readStored(ACTIVE_WORKFLOW_PATH_KEY),
      graph: null,
      timeline: null,
    };
    set({ workflows: [workflow] });
  },

  applySession(session) {
    const draftPaths: Record<string, string> = { ...get().draftPaths };
    const workflows = session.workflows.map(({ storagePath, savedDigest, ...record }): OpenWorkflow => {
      // The draft path lives in the draft map; the session writer adds it back.
      if (typeof storagePath === "string" && storagePath !== "") draftPaths[record.id] = storagePath;
      const workflow: OpenWorkflow = { ...record, graph: record.graph as SessionGraphLike | null };
      if (typeof savedDigest === "string") workflow.savedDigest = savedDigest;
      return workflow;
    });
    const active = workflows.find((workflow) => workflow.id === session.activeWorkflowId) ?? workflows[0];
    if (active === undefined) return;
    set({ workflows, activeWorkflowId: active.id, draftPaths });
    rememberActive(active);
  },

  setSavingWorkflow(saving) {
    set({ savingWorkflow: saving });
  },
}));
