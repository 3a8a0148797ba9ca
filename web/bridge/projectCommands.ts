// The project tree of a workflow folder and its items.

import { invokeCommand, isDesktopApp } from "./host";
import { looksAbsolutePath, projectItemKindForName } from "./paths";
import { destinationHeader } from "./workflowCommands";
import type {
  CopyProjectItemsResult,
  ImportProjectFilesResult,
  ProjectImportFileInput,
  ProjectTreeNode,
  WorkflowTree,
} from "./types";

export const DEFAULT_NEW_FOLDER_NAME = "New Folder";
export const PROJECT_IMPORT_DESKTOP_ONLY = "Project file import requires the desktop app.";

export async function getWorkflowTree(workflowPath: string): Promise<WorkflowTree> {
  return invokeCommand<WorkflowTree>("get_workflow_tree", { workflowPath });
}

export async function createProjectFolder(parentPath: string, name = DEFAULT_NEW_FOLDER_NAME): Promise<ProjectTreeNode> {
  if (!isDesktopApp()) {
    const parent = parentPath.replace(/[\\/]+$/, "");
    return { id: parent.length > 0 ? `${parent}/${name}` : name, name, kind: "folder", children: [] };
  }
  return invokeCommand<ProjectTreeNode>("create_project_folder", { parentPath, name });
}

export async function renameProjectItem(path: string, name: string): Promise<ProjectTreeNode> {
  if (!isDesktopApp()) {
    const segments = path.split(/[\\/]/);
    segments.pop();
    return {
      id: segments.length > 0 ? `${segments.join("/")}/${name}` : name,
      name,
      kind: projectItemKindForName(name),
    };
  }
  return invokeCommand<ProjectTreeNode>("rename_project_item", { path, name });
}

export async function deleteProjectItem(path: string): Promise<void> {
  if (!isDesktopApp()) {
    return;
  }
  await invokeCommand<null>("delete_project_item", { path });
}

export async function copyProjectItems(paths: readonly string[], targetPath: string): Promise<CopyProjectItemsResult> {
  if (!isDesktopApp()) {
    return { copied: [] };
  }
  return invokeCommand<CopyProjectItemsResult>("copy_project_items", { paths: [...paths], targetPath });
}

export async function revealProjectItem(path: string): Promise<void> {
  if (!isDesktopApp()) {
    return;
  }
  await invokeCommand<null>("reveal_project_item", { path });
}

/** A dropped or chosen file; the shell's file objects may carry their own path. */
export type ImportableFile = Blob & { readonly name: string; readonly path?: unknown };

/** The header that names where a raw-body import of one dropped file goes: [target id, file name]. */
export const PROJECT_IMPORT_HEADER = "x-project-import";

function ownPathOf(file: ImportableFile): string | undefined {
  return typeof file.path === "string" && looksAbsolutePath(file.path) ? file.path : undefined;
}

/**
 * Imports the files in their order. Files with a path of their own go
 * together as one list of source paths; every other file goes alone as the
 * raw body of the same command (the engine streams it, so no file crosses as
 * JSON numbers). The first failure rejects, and the files imported before it
 * stay, as with one call for the whole list.
 */
export async function importProjectFiles(
  files: readonly ImportableFile[],
  targetPath: string,
): Promise<ImportProjectFilesResult> {
  if (!isDesktopApp()) {
    throw new Error(PROJECT_IMPORT_DESKTOP_ONLY);
  }
  if (files.length === 0) {
    return invokeCommand<ImportProjectFilesResult>("import_project_files", { files: [], targetPath });
  }
  const imported: ImportProjectFilesResult["imported"] = [];
  let pathRun: ProjectImportFileInput[] = [];
  const flushPaths = async (): Promise<void> => {
    if (pathRun.length === 0) return;
    const result = await invokeCommand<ImportProjectFilesResult>("import_project_files", { files: pathRun, targetPath });
    pathRun = [];
    imported.push(...result.imported);
  };
  for (const file of files) {
    const sourcePath = ownPathOf(file);
    if (sourcePath !== undefined) {
      pathRun.push({ name: file.name, sourcePath });
      continue;
    }
    await flushPaths();
    const result = await invokeCommand<ImportProjectFilesResult>("import_project_files", file, {
      headers: { [PROJECT_IMPORT_HEADER]: destinationHeader(targetPath, file.name) },
    });
    imported.push(...result.imported);
  }
  await flushPaths();
  return { imported };
}
