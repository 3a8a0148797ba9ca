// The one place where the subsystems meet the studio shell: the services
// the shell takes, one member per subsystem, and the views of the workbench
// panels. A subsystem plugs in here and nowhere else.

import type { ComponentType } from "react";

import { ffmpegService } from "../ffmpeg";
import { LogsPanel, TaskLogPanel, pricingService, taskLogEntry, taskLogLiveList, useTaskLogStore } from "../generation";
import { OutputsPanel, outputsService, setDownloadDiskGuard } from "../outputs";
import { createLowDiskWarnings } from "../session";
import { TimelineEditor } from "../timeline";
import { defaultStudioServices } from "../shell/app/defaultStudioServices";
import type { StudioServices } from "../shell/app/studioServices";
import { registerWorkbenchPanel } from "../shell/workbench/panelRegistry";
import { PANEL_IDS, type PanelId } from "../shell/workbench/panels";
import { updateService } from "../update";
import { InspectorPanel } from "../workflow/Inspector";
import { NodeLibraryPanel } from "../workflow/NodeLibrary";
import { VersionsPanel } from "../workflow/VersionsPanel";
import { WorkflowPanel } from "../workflow/canvas";
import {
  FilesPanel,
  connectNodeRunFlow,
  getActiveWorkflowPath,
  listenForOpenWorkflowEvents,
  openWorkflowsService,
  openWorkflowsSession,
} from "../workflow";

/** The view of each panel whose subsystem supplies one; the others show a placeholder. */
export type StudioPanels = Partial<Record<PanelId, ComponentType>>;

export const STUDIO_PANELS: StudioPanels = {
  inspector: InspectorPanel,
  logs: LogsPanel,
  nodeLibrary: NodeLibraryPanel,
  outputs: OutputsPanel,
  projects: FilesPanel,
  queue: TaskLogPanel,
  timeline: TimelineEditor,
  versions: VersionsPanel,
  workflow: WorkflowPanel,
};

/**
 * Names every member, so that a member added to the services is decided on
 * here. Where a subsystem is not part of the studio yet, the shell's own
 * stand-in serves.
 */
export function composeStudioServices(): StudioServices {
  const shell = defaultStudioServices();
  // One set of low-disk warnings for the page's life: the features that
  // refuse or report downloads on a low disk share its open dialog.
  const lowDisk = createLowDiskWarnings(getActiveWorkflowPath);
  setDownloadDiskGuard(lowDisk);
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
  const removals: (() => void)[] = [
    listenForOpenWorkflowEvents(),
    connectNodeRunFlow({ recordStart, recordUpdate, runLogTimes: taskLogEntry }),
  ];
  for (const panel of PANEL_IDS) {
    const view = panels[panel];
    if (view !== undefined) removals.push(registerWorkbenchPanel(panel, view));
  }
  return {
    services: composeStudioServices(),
    dispose: () => {
      for (const remove of removals) remove();
    },
  };
}
