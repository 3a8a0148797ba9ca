// What the studio shell expects of subsystems that plug into it later. Each
// member has a default that keeps the shell working without that subsystem;
// the subsystem replaces it in the `StudioServices` handed to `AppShell`.

import type { ComponentType } from "react";

import type { ResolvedStorageSettings } from "../../bridge/types";
import { loadWorkspaceSession, type SessionAssetLike, type WorkspaceSession } from "../../session";
import { useOpenWorkflowsStore, type OpenWorkflow } from "./openWorkflowsStore";

/** Answer of an update check. */
export type UpdateCheckResult =
  | { status: "unsupported" }
  | { status: "up-to-date"; currentVersion: string }
  | { status: "available"; currentVersion: string; version: string; update: unknown };

export interface UpdateInstallProgress {
  percentage: number | null;
  receivedBytes: number;
  totalBytes: number | null;
}

/** The self-update flow: checking the update server and installing a found update. */
export interface UpdateService {
  checkForUpdate(): Promise<UpdateCheckResult>;
  installStudioUpdate(
    update: unknown,
    onInstalling: () => void,
    onProgress: (progress: UpdateInstallProgress) => void,
  ): Promise<void>;
}

/** The workflow operations that the workbench tabs and the global shortcuts run. */
export interface WorkflowCommands {
  switchWorkflow(workflowId: string): void;
  closeWorkflowTab(workflowId: string): void;
  saveActiveWorkflow(): void;
  newWorkflowTab(): void;
  runAllNodes(): void;
  /** The selected node's id and displayed title, or null without a selection. */
  selectedNode(): { id: string; title: string } | null;
  runNodePreview(nodeId: string): void;
  toggleNodePromptVisibility(nodeId: string): void;
}

export interface StudioServices {
  /**
   * Reads the last workspace session back. The full restore also rebuilds
   * local preview URLs and resets runs left waiting without a remote task.
   */
  restoreWorkspaceSession(): Promise<WorkspaceSession | null>;
  /** Without a session: reopens the remembered workflow file, if any. */
  reopenLastWorkflow: ((isCurrent: () => boolean) => Promise<void>) | null;
  /** The open workflows with the active one refreshed from the graph and timeline stores. */
  collectOpenWorkflows(): OpenWorkflow[];
  /** The outputs the session may refer to (the outputs store). */
  currentOutputs(): readonly SessionAssetLike[];
  /** Puts a restored session's outputs back into the outputs store. */
  addRestoredOutputs(assets: readonly SessionAssetLike[]): void;
  /** Calls back on every change of the graph, timeline and outputs stores. */
  subscribeWorkspaceChanges(listener: () => void): () => void;
  /** Node prices: refreshed on entering the studio, every 60 s and on window focus. */
  refreshPricing: (() => unknown) | null;
  /** Warns once per entry when the active workflow's disk or the cache disk is low. */
  warnIfLowDisk: (() => Promise<void>) | null;
  /** Makes sure the active workflow has a folder on disk (its saved folder or a draft). */
  prepareActiveWorkflowFolder: ((settings: ResolvedStorageSettings) => Promise<void>) | null;
  /** Resets failed runs that can now go to the given executor kinds; answers how many. */
  clearRecoverableRunErrors: ((kinds: readonly string[]) => number) | null;
  updates: UpdateService | null;
  workflowCommands: WorkflowCommands | null;
  /** Host of the FFmpeg setup dialog, rendered inside the studio frame. */
  FfmpegSetupHost: ComponentType | null;
}

/**
 * Without an outputs store the outputs of a restored session are kept here,
 * so that the next session write does not drop them.
 */
function createKeptOutputs() {
  let kept: readonly SessionAssetLike[] = [];
  return {
    current: () => kept,
    add: (assets: readonly SessionAssetLike[]) => {
      kept = [...kept, ...assets];
    },
  };
}

export function defaultStudioServices(): StudioServices {
  const outputs = createKeptOutputs();
  return {
    restoreWorkspaceSession: () => loadWorkspaceSession(),
    reopenLastWorkflow: null,
    collectOpenWorkflows: () => {
      const { workflows, draftPaths } = useOpenWorkflowsStore.getState();
      return workflows.map((workflow) => {
        const draft = draftPaths[workflow.id];
        return draft === undefined ? workflow : { ...workflow, storagePath: draft };
      });
    },
    currentOutputs: outputs.current,
    addRestoredOutputs: outputs.add,
    subscribeWorkspaceChanges: () => () => undefined,
    refreshPricing: null,
    warnIfLowDisk: null,
    prepareActiveWorkflowFolder: null,
    clearRecoverableRunErrors: null,
    updates: null,
    workflowCommands: null,
    FfmpegSetupHost: null,
  };
}
