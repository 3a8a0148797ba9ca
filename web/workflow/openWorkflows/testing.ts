// Shared set-up of the open-workflows tests: every store as at a fresh start.

import { setActiveWorkflowPath, setActiveWorkflowPathProvider } from "../../model";
import { useOutputsStore } from "../../outputs";
import { translate } from "../../i18n/i18n";
import { INITIAL_STATUS_MESSAGE, statusLineText, useOpenWorkflowsStore, useStatusLineStore, type OpenWorkflow } from "../../shell";
import { useTimelineStore } from "../../timeline";
import { useWorkflowGraphStore } from "../graphStore";
import { emptyWorkflowGraph, openWorkflowRecord } from "./records";

export const statusLine = () => statusLineText(useStatusLineStore.getState().message, translate);
export const openState = () => useOpenWorkflowsStore.getState();
export const titles = () => openState().workflows.map((workflow) => workflow.title);
export const activeTitle = () => openState().workflows.find((workflow) => workflow.id === openState().activeWorkflowId)?.title;

/** Puts the given tabs in place with the first (or the named one) active and loaded into the stores. */
export function openTabs(workflows: OpenWorkflow[], activeId = workflows[0]?.id ?? ""): void {
  const active = workflows.find((workflow) => workflow.id === activeId);
  useOpenWorkflowsStore.setState({
    workflows,
    activeWorkflowId: activeId,
    draftPaths: {},
    savingWorkflow: false,
    sessionRestorePending: false,
    modifiedWorkflowIds: [],
  });
  useWorkflowGraphStore.getState().loadWorkflowGraph(active?.graph ?? emptyWorkflowGraph());
  useTimelineStore.getState().loadTimeline(null);
  setActiveWorkflowPath(active?.path ?? null);
}

export function resetOpenWorkflows(): void {
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(null);
  useOutputsStore.setState({ outputs: [], selectedOutput: null, selectedOutputId: null });
  useStatusLineStore.setState({ message: INITIAL_STATUS_MESSAGE });
  window.localStorage.clear();
  openTabs([openWorkflowRecord("workflow-first", "Untitled Workflow", null, emptyWorkflowGraph())]);
}
