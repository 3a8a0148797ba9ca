// Where the active workflow lives on disk: the path of its `.zvw` document,
// saved or draft. The open-workflows controller is the only writer; every
// other module reads it, follows its changes, or waits through the provider
// while a draft is still being created.

export const ACTIVE_WORKFLOW_STORAGE_PATH_CHANGED_EVENT = "zuvi-studio:active-workflow-storage-path-changed";

export interface ActiveWorkflowPathChangeDetail {
  path: string | null;
}

export type ActiveWorkflowPathListener = (event: CustomEvent<ActiveWorkflowPathChangeDetail>) => void;
export type ActiveWorkflowPathProvider = () => Promise<string | null>;

let currentPath: string | null = null;
let pathProvider: ActiveWorkflowPathProvider | null = null;

export function getActiveWorkflowPath(): string | null {
  return currentPath;
}

/** Stores the trimmed path (blank or absent: null) and announces a change, and only a change. */
export function setActiveWorkflowPath(path?: string | null): void {
  const next = typeof path === "string" && path.trim() !== "" ? path.trim() : null;
  if (next === currentPath) return;
  currentPath = next;
  window.dispatchEvent(
    new CustomEvent<ActiveWorkflowPathChangeDetail>(ACTIVE_WORKFLOW_STORAGE_PATH_CHANGED_EVENT, { detail: { path: next } }),
  );
}

export function onActiveWorkflowPathChange(listener: ActiveWorkflowPathListener): () => void {
  const handler = listener as EventListener;
  window.addEventListener(ACTIVE_WORKFLOW_STORAGE_PATH_CHANGED_EVENT, handler);
  return () => window.removeEventListener(ACTIVE_WORKFLOW_STORAGE_PATH_CHANGED_EVENT, handler);
}

export function setActiveWorkflowPathProvider(provider: ActiveWorkflowPathProvider | null): void {
  pathProvider = provider;
}

/** The provider's answer while one is installed (a draft may still be on its way), else the current path. */
export function resolveActiveWorkflowPath(): Promise<string | null> {
  return pathProvider !== null ? pathProvider() : Promise.resolve(currentPath);
}
