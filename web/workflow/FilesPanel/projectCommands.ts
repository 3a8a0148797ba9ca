// The panel's command sequences: each awaits its commands, then a fresh
// listing, and answers with what the panel needs to select next. A failure
// comes back as a value, with the listing left alone.

import {
  confirmDeleteProjectItems,
  copyProjectItems,
  createProjectFolder,
  deleteProjectItem,
  importProjectFiles,
  renameProjectItem,
  revealProjectItem,
  type ImportableFile,
  type ProjectTreeNode,
} from "../../bridge";

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: unknown };

/** Reads the listing again once a command has changed the folder. */
export type Refetch = () => Promise<unknown>;

async function attempt<T>(run: () => Promise<T>): Promise<Outcome<T>> {
  try {
    return { ok: true, value: await run() };
  } catch (error) {
    return { ok: false, error };
  }
}

export const pasteItems = (items: readonly ProjectTreeNode[], targetId: string, refetch: Refetch) =>
  attempt(async () => {
    const { copied } = await copyProjectItems(
      items.map((item) => item.id),
      targetId,
    );
    await refetch();
    return copied;
  });

export const makeFolder = (parentId: string, name: string, refetch: Refetch) =>
  attempt(async () => {
    const folder = await createProjectFolder(parentId, name);
    await refetch();
    return folder;
  });

export const renameItem = (id: string, name: string, refetch: Refetch) =>
  attempt(async () => {
    const renamed = await renameProjectItem(id, name);
    await refetch();
    return renamed;
  });

/** Deletes one by one, in order; the first failure stops the rest. */
export const deleteItems = (items: readonly ProjectTreeNode[], refetch: Refetch) =>
  attempt(async () => {
    for (const item of items) await deleteProjectItem(item.id);
    await refetch();
  });

export const importFiles = (files: readonly ImportableFile[], targetId: string, refetch: Refetch) =>
  attempt(async () => {
    const { imported } = await importProjectFiles(files, targetId);
    await refetch();
    return imported;
  });

export const revealItem = (id: string) => attempt(() => revealProjectItem(id));

export interface DeleteQuestionTexts {
  cancelLabel: string;
  okLabel: string;
  title: string;
  message: string;
}

/** Asks once for the whole set: by name and kind for one item, by count for more. */
export function confirmDelete(items: readonly ProjectTreeNode[], texts: DeleteQuestionTexts): Promise<boolean> {
  const first = items[0];
  if (items.length === 1 && first !== undefined) {
    return confirmDeleteProjectItems(first.name, first.kind === "folder" ? "folder" : "file", texts);
  }
  return confirmDeleteProjectItems(items.length, texts);
}
