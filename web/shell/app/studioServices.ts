// What the studio shell takes from the subsystems around it: one member per
// subsystem. The composition root builds the real object. Types only: the
// modules of the frame import them, and the defaults import the frame.

import type { ComponentType } from "react";

import type { ResolvedStorageSettings } from "../../bridge/types";
import type { SessionAsset, StorageSectionProps, WorkspaceSession } from "../../session";
import type { StudioFrameComponents } from "./frameComponents";
import type { LiveList } from "./liveList";
import type { OpenWorkflow } from "./openWorkflowsStore";

/** An output as the shell reads it: the session keeps those its workflows refer to, the device statistics count them. */
export interface StudioOutput {
  id: string;
  kind: string;
  createdAt?: unknown;
  remoteStatus?: unknown;
}

/**
 * A run log entry as the shell and the features read it: the status bar
 * counts the running ones, the device statistics the finished ones, and an
 * output's total node time falls back to the run that produced it.
 */
export interface RunLogEntry {
  status: string;
  outputKind?: unknown;
  finishedAt?: unknown;
  updatedAt?: unknown;
  startedAt?: unknown;
  /** Outputs the run produced; lets a cloud text result count once, not twice. */
  outputAssetIds?: readonly string[];
  /** The executor kind of the run's plan; "none" for a node that runs nothing. */
  executorKind?: string;
  remoteTaskId?: string;
}

/** The workspace session: what is restored on entering the studio, and what the session file records. */
export interface WorkspaceSessionService {
  /**
   * Reads the last workspace session back. The full restore also rebuilds
   * local preview URLs and resets runs left waiting without a remote task.
   */
  restoreWorkspaceSession(): Promise<WorkspaceSession | null>;
  /** Makes a restored session's tabs the open workflows and activates its active one. */
  applySession(session: WorkspaceSession): void;
  /** Without a session: reopens the remembered workflow file, if any. */
  reopenLastWorkflow: ((isCurrent: () => boolean) => Promise<void>) | null;
  /** The open workflows with the active one refreshed from the graph and timeline stores. */
  collectOpenWorkflows(): OpenWorkflow[];
  /** Calls back on every change of the graph and timeline stores. */
  subscribeWorkspaceChanges(listener: () => void): () => void;
  /**
   * Writes at once what the workspace holds and its files do not yet (an
   * edited text output waiting for a pause in the keys); settles once those
   * writes have ended. The window's close waits for it.
   */
  flushPendingWrites(): Promise<void>;
}

/** The outputs store. A change of its records also schedules a session write. */
export interface OutputsService {
  records: LiveList<StudioOutput>;
  /** Puts a restored session's outputs back. */
  addRestoredOutputs(assets: readonly SessionAsset[]): void;
}

/** A workflow operation; a failure it throws or rejects with is shown on the status line. */
export type WorkflowOperation = () => void | Promise<void>;

/** The workflow operations behind the workbench tabs, the Workflow menu and the global shortcuts. */
export interface WorkflowService {
  switchWorkflow(workflowId: string): void;
  closeWorkflowTab(workflowId: string): void;
  newWorkflowTab: WorkflowOperation;
  openWorkflowFromDisk: WorkflowOperation;
  saveActiveWorkflow: WorkflowOperation;
  saveActiveWorkflowAs: WorkflowOperation;
  /** Whether closing the tab now would lose work that no document holds. */
  hasUnsavedChanges(workflowId: string): boolean;
  /** Saves the tab as Save does (a draft asks where); answers whether it was saved. */
  saveWorkflowTab(workflowId: string): Promise<boolean>;
  runAllNodes(): void;
  /** The selected node's id and displayed title, or null without a selection. */
  selectedNode(): { id: string; title: string } | null;
  runNodePreview(nodeId: string): void;
  toggleNodePromptVisibility(nodeId: string): void;
  /**
   * Makes sure the active workflow has a folder on disk (its saved folder or
   * a draft); without loaded storage settings it reads them itself.
   */
  prepareActiveWorkflowFolder(settings: ResolvedStorageSettings | undefined): Promise<void>;
  /** Resets failed runs that can now go to the given executor kinds; answers how many. */
  clearRecoverableRunErrors(kinds: readonly string[]): number;
}

/** Node prices: refreshed on entering the studio, every 60 s and on window focus. */
export interface PricingService {
  refresh(): unknown;
}

export interface StorageService {
  /** Warns once per entry when the active workflow's disk or the cache disk is low. */
  warnIfLowDisk(): Promise<void>;
}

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

export interface FfmpegService {
  /** Host of the FFmpeg setup dialog, rendered inside the studio frame. */
  SetupHost: ComponentType;
  /**
   * The FFmpeg section of Settings › Storage, below the storage settings:
   * mounted whenever the Storage tab is shown, and told whether the dialog is open.
   */
  StorageSection: ComponentType<StorageSectionProps> | null;
}

/**
 * Everything the shell takes from outside, one member per subsystem. A
 * member that is null leaves that subsystem's part of the studio out: no
 * menu operation, timer, check or dialog of its own.
 */
export interface StudioServices {
  /** The parts the studio frame lays out. */
  frame: StudioFrameComponents;
  session: WorkspaceSessionService;
  outputs: OutputsService;
  runLog: LiveList<RunLogEntry>;
  workflow: WorkflowService | null;
  pricing: PricingService | null;
  storage: StorageService | null;
  updates: UpdateService | null;
  ffmpeg: FfmpegService | null;
}
