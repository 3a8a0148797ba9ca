// The open-workflows controller and the graph store as the studio shell
// takes them: the workflow operations, the session's tabs, the runs of tabs
// not shown, and the window event that opens a workflow from the Files panel.

import { getNodeDefinition, getNodeVariant, localizedNodeTitle } from "../../generation";
import { translate } from "../../i18n/i18n";
import { restoreWorkspaceSession } from "../../session";
import { useOpenWorkflowsStore, type WorkflowService, type WorkspaceSessionService } from "../../shell";
import { useTimelineStore } from "../../timeline";
import { parseWorkflowGraph } from "../document";
import { useWorkflowGraphStore } from "../graphStore";
import { textOutputWrites, writeRestoredTextEdits } from "../NodeMediaPreview/textOutputWrites";
import {
  applyRestoredSession,
  closeWorkflowTab,
  collectOpenWorkflows,
  newWorkflowTab,
  openWorkflowFile,
  openWorkflowFromDialog,
  prepareActiveWorkflowFolder,
  reopenLastWorkflow,
  saveActiveWorkflow,
  saveActiveWorkflowAs,
  saveWorkflowTab,
  switchWorkflow,
  workflowHasUnsavedChanges,
} from "./controller";
import { trackUnsavedChanges } from "./changes";
import type { InactiveWorkflowUpdate } from "../runFlow";
import { mergeInactiveWorkflowUpdate } from "./records";

export const PROJECT_WORKFLOW_OPEN_EVENT = "zuvi-studio:project-workflow-open";

/** The selected node's id and its title as the catalogue gives it in the interface language. */
function selectedNode(): { id: string; title: string } | null {
  const { nodes, selectedNodeId } = useWorkflowGraphStore.getState();
  const node = nodes.find((candidate) => candidate.id === selectedNodeId);
  if (node === undefined) return null;
  const { definitionId, variantId, title } = node.data;
  const definition = definitionId === undefined ? undefined : getNodeDefinition(definitionId);
  if (definition === undefined) return { id: node.id, title: title ?? node.id };
  const variant = variantId === undefined ? undefined : getNodeVariant(definition.id, variantId);
  return { id: node.id, title: localizedNodeTitle((key, options) => translate(key, options), definition, variant) };
}

export function openWorkflowsService(): WorkflowService {
  const graphs = () => useWorkflowGraphStore.getState();
  return {
    switchWorkflow,
    closeWorkflowTab,
    newWorkflowTab,
    openWorkflowFromDisk: openWorkflowFromDialog,
    saveActiveWorkflow,
    saveActiveWorkflowAs,
    hasUnsavedChanges: workflowHasUnsavedChanges,
    saveWorkflowTab,
    runAllNodes: () => graphs().runAllNodes(),
    selectedNode,
    runNodePreview: (nodeId) => graphs().runNodePreview(nodeId),
    toggleNodePromptVisibility: (nodeId) => graphs().toggleNodePromptVisibility(nodeId),
    prepareActiveWorkflowFolder,
    clearRecoverableRunErrors: (kinds) => graphs().clearRecoverableRunErrors(kinds),
  };
}

const acceptGraph = (graph: unknown): boolean => {
  try {
    parseWorkflowGraph(graph);
    return true;
  } catch {
    return false;
  }
};

export function openWorkflowsSession(): WorkspaceSessionService {
  return {
    restoreWorkspaceSession: () => restoreWorkspaceSession({ acceptGraph }),
    applySession(session) {
      applyRestoredSession(session);
      // Edits the last window kept from their files, by a crash or a close that did not wait.
      void writeRestoredTextEdits(session);
    },
    reopenLastWorkflow,
    collectOpenWorkflows,
    subscribeWorkspaceChanges(listener) {
      const graphs = useWorkflowGraphStore.subscribe(listener);
      const timelines = useTimelineStore.subscribe((state, previous) => {
        if (state.timeline !== previous.timeline) listener();
      });
      return () => {
        graphs();
        timelines();
      };
    },
    flushPendingWrites: () => textOutputWrites.flushAll(),
  };
}

/** Keeps the marks of the tabs with unsaved changes current; answers its removal. */
export function trackUnsavedWorkflowChanges(): () => void {
  return trackUnsavedChanges(collectOpenWorkflows);
}

/** Lays a run's update onto the tab of its workflow when that tab is open but not active. */
export function updateInactiveWorkflowRun(update: InactiveWorkflowUpdate): void {
  const { workflows, activeWorkflowId, draftPaths } = useOpenWorkflowsStore.getState();
  const merged = mergeInactiveWorkflowUpdate(workflows, activeWorkflowId, draftPaths, update);
  if (merged !== workflows) useOpenWorkflowsStore.setState({ workflows: [...merged] });
}

/** Listens for workflows opened from the Files panel; answers the removal. */
export function listenForOpenWorkflowEvents(): () => void {
  const onProjectOpen = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail as { path?: unknown; name?: unknown } | null;
    if (detail === null || typeof detail !== "object" || typeof detail.path !== "string" || detail.path === "") return;
    void openWorkflowFile(detail.path, typeof detail.name === "string" ? detail.name : "");
  };
  window.addEventListener(PROJECT_WORKFLOW_OPEN_EVENT, onProjectOpen);
  return () => window.removeEventListener(PROJECT_WORKFLOW_OPEN_EVENT, onProjectOpen);
}
