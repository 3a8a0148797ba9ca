// The one place where the subsystems meet the studio shell: the services
// the shell takes, one member per subsystem, and the views of the workbench
// panels. A subsystem plugs in here and nowhere else.

import type { ComponentType } from "react";

import { ffmpegService } from "../ffmpeg";
import {
  connectGenerationPorts,
  pricingService,
  recordClientTiming,
  runNode,
  syncNodeTask,
  taskLogEntry,
  taskLogLiveList,
  useTaskLogStore,
} from "../generation";
import { getActiveWorkflowPath } from "../model";
import { connectOutputsPorts, outputRecords, outputsService, runResultsService } from "../outputs";
import { createLowDiskWarnings, type LowDiskWarnings } from "../session";
import { useSettingsStore } from "../shell";
import { defaultStudioServices } from "../shell/app/defaultStudioServices";
import type { StudioServices } from "../shell/app/studioServices";
import { lazyPanel, registerWorkbenchPanel } from "../shell/workbench/panelRegistry";
import { PANEL_IDS, type PanelId } from "../shell/workbench/panels";
import { connectTimelinePorts, timelineAccess } from "../timeline";
import { updateService } from "../update";
import {
  clearGraphSelection,
  connectNodeRunFlow,
  connectWorkflowPorts,
  listenForOpenWorkflowEvents,
  openWorkflowsService,
  openWorkflowsSession,
  selectGraphNode,
  trackUnsavedWorkflowChanges,
  updateInactiveWorkflowRun,
} from "../workflow";

/** The view of each panel whose subsystem supplies one; the others show a placeholder. */
export type StudioPanels = Partial<Record<PanelId, ComponentType>>;

// No panel shows before the studio screen, so each view comes in a chunk of
// its own through import(), fetched while the boot screen shows: the first
// paint waits for none of them, and the studio still opens whole. A panel
// joins with one line of this form, naming its module directly (not through
// a feature's index, whose other members the first chunk may need):
//   <panel id>: lazyPanel(() => import("../feature/ThePanel").then((module) => module.ThePanel)),
export const STUDIO_PANELS: StudioPanels = {
  inspector: lazyPanel(() => import("../workflow/Inspector/InspectorPanel").then((module) => module.InspectorPanel)),
  logs: lazyPanel(() => import("../generation/taskLog/LogsPanel").then((module) => module.LogsPanel)),
  nodeLibrary: lazyPanel(() => import("../workflow/NodeLibrary").then((module) => module.NodeLibraryPanel)),
  outputs: lazyPanel(() => import("../outputs/OutputsPanel").then((module) => module.OutputsPanel)),
  preview: lazyPanel(() => import("../timeline/preview/PreviewPanel").then((module) => module.PreviewPanel)),
  projects: lazyPanel(() => import("../workflow/FilesPanel").then((module) => module.FilesPanel)),
  queue: lazyPanel(() => import("../generation/taskLog/TaskLogPanel").then((module) => module.TaskLogPanel)),
  timeline: lazyPanel(() => import("../timeline/editor/TimelineEditor").then((module) => module.TimelineEditor)),
  versions: lazyPanel(() => import("../workflow/VersionsPanel").then((module) => module.VersionsPanel)),
  workflow: lazyPanel(() => import("../workflow/canvas").then((module) => module.WorkflowPanel)),
};

/**
 * Names every member, so that a member added to the services is decided on
 * here. Where a subsystem is not part of the studio yet, the shell's own
 * stand-in serves.
 */
export function composeStudioServices(lowDisk: LowDiskWarnings = createLowDiskWarnings(getActiveWorkflowPath)): StudioServices {
  const shell = defaultStudioServices();
  return {
    frame: shell.frame,
    session: openWorkflowsSession(),
    outputs: outputsService(),
    runLog: taskLogLiveList(),
    workflow: openWorkflowsService(),
    pricing: pricingService,
    storage: lowDisk,
    updates: updateService,
    ffmpeg: ffmpegService(),
  };
}

export interface ComposedStudio {
  services: StudioServices;
  /** Takes the panel views out again. */
  dispose(): void;
}

/** Called once, before the first render. */
export function composeStudio(panels: StudioPanels = STUDIO_PANELS): ComposedStudio {
  const { recordStart, recordUpdate } = useTaskLogStore.getState();
  const outputs = outputRecords();
  const timeline = timelineAccess();
  // One set of low-disk warnings for the page's life: the features that
  // refuse or report downloads on a low disk share its open dialog.
  const lowDisk = createLowDiskWarnings(getActiveWorkflowPath);
  const removals: (() => void)[] = [
    listenForOpenWorkflowEvents(),
    trackUnsavedWorkflowChanges(),
    // Selecting in one panel drops or moves the selection of another.
    connectOutputsPorts({ clearClipSelection: timeline.clearClipSelection, diskGuard: lowDisk }),
    // A finished run hands its results to the outputs once, through this port.
    connectGenerationPorts({ selectGraphNode, outputs, results: runResultsService(), settings: () => useSettingsStore.getState() }),
    connectTimelinePorts({ clearGraphSelection, outputs, settings: () => useSettingsStore.getState() }),
    connectWorkflowPorts({ outputs, timeline }),
    connectNodeRunFlow({
      recordStart,
      recordUpdate,
      runLogTimes: taskLogEntry,
      runNode,
      syncNodeTask,
      recordClientTiming: (outputIds, run, workflowPath) => void recordClientTiming(outputIds, run, workflowPath),
      // A run goes on after its workflow's tab was left; its updates land in that tab.
      updateInactiveWorkflow: updateInactiveWorkflowRun,
    }),
  ];
  for (const panel of PANEL_IDS) {
    const view = panels[panel];
    if (view !== undefined) removals.push(registerWorkbenchPanel(panel, view));
  }
  return {
    services: composeStudioServices(lowDisk),
    dispose: () => {
      for (const remove of removals) remove();
    },
  };
}
