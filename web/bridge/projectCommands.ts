// The project tree of a workflow folder and its items.

import { invokeCommand, isDesktopApp } from "./host";
import { looksAbsolutePath, projectItemKindForName } from "./paths";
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

/** Files with an absolute path of their own are copied natively; the rest travel as bytes. */
export async function toProjectImportInput(file: ImportableFile): Promise<ProjectImportFileInput> {
  if (typeof file.path === "string" && looksAbsolutePath(file.path)) {
    return { name: file.name, sourcePath: file.path };
  }
  return { name: file.name, bytes: Array.from(new Uint8Array(await file.arrayBuffer())) };
}

export async function importProjectFiles(
  files: readonly ImportableFile[],
  targetPath: string,
): Promise<ImportProjectFilesResult> {
  if (!isDesktopApp()) {
    throw new Error(PROJECT_IMPORT_DESKTOP_ONLY);
  }
  const inputs = await Promise.all(files.map(toProjectImportInput));
  return invokeCommand<ImportProjectFilesResult>("import_project_files", { files: inputs, targetPath });
}
