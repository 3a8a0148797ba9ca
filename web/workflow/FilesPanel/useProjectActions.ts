// What the panel's menu, keys and drops do: each runs its command sequence,
// then opens, selects and reports what it changed.

import type { ImportableFile, ProjectTreeNode } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { useProjectClipboard } from "./projectClipboard";
import { confirmDelete, deleteItems, importFiles, makeFolder, pasteItems, renameItem, revealItem } from "./projectCommands";
import { ancestorIds, contains, isRootId, topLevelSelection } from "./projectTree";
import { onlySelected, pastedSelection, prunedSelection, setWith } from "./treeSelection";
import type { ProjectTreeState, Status } from "./useProjectTree";
import { useRename, useReport } from "./useRename";

export function useProjectActions(state: ProjectTreeState, setStatus: (kind: Status["kind"], text: string) => void) {
  const { t } = useSettingsTranslation();
  const { rootId, setExpanded, setSelection, refetchTree } = state;
  const { itemsText, kindText, fail } = useReport(setStatus);
  const renaming = useRename(state, setStatus);
  const openAll = (ids: readonly string[]) => setExpanded((before) => setWith(before, ...ids));

  const copy = (nodes: readonly ProjectTreeNode[]) => {
    const items = topLevelSelection(nodes).filter((node) => !isRootId(node.id));
    if (items.length === 0) {
      setStatus("error", t("projects.errors.copyNothing"));
      return;
    }
    useProjectClipboard.getState().setItems(items);
    setStatus("info", t("projects.states.copied", { items: itemsText(items.length) }));
  };

  const paste = async (target: ProjectTreeNode | null) => {
    const { items } = useProjectClipboard.getState();
    if (items.length === 0) return setStatus("error", t("projects.errors.noCopiedItems"));
    const targetId = target?.id ?? rootId;
    if (targetId === null) return;
    setStatus("info", t("projects.states.pasting", { items: itemsText(items.length) }));
    const outcome = await pasteItems(items, targetId, refetchTree);
    if (!outcome.ok) return fail("[Project] Paste failed", outcome.error, "projects.errors.pasteFailed");
    openAll(outcome.value.flatMap((node) => ancestorIds(node.id)));
    setSelection((before) => pastedSelection(before, outcome.value, targetId));
    setStatus("info", t("projects.states.pasted", { items: itemsText(outcome.value.length) }));
  };

  const newFolder = async (parentId: string) => {
    setStatus("info", t("projects.states.creatingFolder"));
    const outcome = await makeFolder(parentId, t("projects.actions.newFolder"), refetchTree);
    if (!outcome.ok) return fail("[Project] Folder create failed", outcome.error, "projects.errors.createFolderFailed");
    const folder = outcome.value;
    openAll([parentId, folder.id]);
    renaming.startRename(folder);
    setSelection(onlySelected(folder.id));
    setStatus("info", t("projects.states.folderCreated"));
  };

  const remove = async (nodes: readonly ProjectTreeNode[]) => {
    const items = topLevelSelection(nodes).filter((node) => !isRootId(node.id));
    const first = items[0];
    if (first === undefined) return;
    const single = items.length === 1;
    const confirmed = await confirmDelete(items, {
      cancelLabel: t("projects.dialogs.cancel"),
      okLabel: t("projects.dialogs.deleteOk"),
      title: t(single ? "projects.dialogs.deleteItemTitle" : "projects.dialogs.deleteItemsTitle"),
      message: single
        ? t("projects.dialogs.deleteItemMessage", { kind: kindText(first), name: first.name })
        : t("projects.dialogs.deleteItemsMessage", { count: items.length }),
    });
    if (!confirmed) return setStatus("info", t("projects.states.deleteCancelled"));
    setStatus("info", t("projects.states.deleting", { items: itemsText(items.length) }));
    const outcome = await deleteItems(items, refetchTree);
    if (!outcome.ok) return fail("[Project] Delete failed", outcome.error, "projects.errors.deleteFailed");
    const gone = (id: string) => items.some((item) => contains(item.id, id));
    setExpanded((before) => new Set([...before].filter((id) => !gone(id))));
    setSelection((before) => prunedSelection(before, gone));
    setStatus("info", t("projects.states.deleted", { items: itemsText(items.length) }));
  };

  const reveal = async (node: ProjectTreeNode) => {
    const outcome = await revealItem(node.id);
    if (!outcome.ok) fail("[Project] Reveal failed", outcome.error, "projects.errors.showInFolderFailed");
  };

  const importDropped = async (files: readonly ImportableFile[], targetId: string | null) => {
    if (targetId === null) return setStatus("error", t("projects.errors.chooseFolderBeforeImport"));
    if (files.length === 0) return setStatus("error", t("projects.errors.noImportableFiles"));
    setStatus("info", t("projects.states.copyingFiles", { count: files.length }));
    const outcome = await importFiles(files, targetId, refetchTree);
    if (!outcome.ok) return fail("[Project] File import failed", outcome.error, "projects.errors.importFailed");
    openAll(outcome.value.flatMap((entry) => ancestorIds(entry.path)));
    setSelection(onlySelected(outcome.value[0]?.path ?? targetId));
    setStatus("info", t("projects.states.copiedFiles", { count: outcome.value.length }));
  };

  return { ...renaming, copy, paste, newFolder, remove, reveal, importDropped };
}

export type ProjectActions = ReturnType<typeof useProjectActions>;
