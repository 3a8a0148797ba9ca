// Renaming a row in place: the field's text while it is open, and the
// command once it is committed. A failed rename keeps the field open with the
// typed name.

import { useState } from "react";

import type { ProjectTreeNode } from "../../bridge";
import { useSettingsTranslation, type TextKey } from "../../i18n";
import { failureText } from "./filesPanelModel";
import { renameItem } from "./projectCommands";
import { isRootId, remapId } from "./projectTree";
import { movedSelection } from "./treeSelection";
import type { ProjectTreeState, Status } from "./useProjectTree";

export interface RenameState {
  id: string;
  value: string;
}

type Report = (kind: Status["kind"], text: string) => void;

/** The texts the panel's commands report with, and the way a failure is shown. */
export function useReport(setStatus: Report) {
  const { t } = useSettingsTranslation();
  const itemsText = (count: number) => t(count === 1 ? "projects.labels.item" : "projects.labels.items", { count });
  const kindText = (node: ProjectTreeNode) => t(node.kind === "folder" ? "projects.kinds.folder" : "projects.kinds.file");
  const fail = (log: string, error: unknown, fallback: TextKey) => {
    console.error(log, error);
    setStatus("error", failureText(error, t(fallback)));
  };
  return { itemsText, kindText, fail };
}

export function useRename(state: ProjectTreeState, setStatus: Report) {
  const { t } = useSettingsTranslation();
  const { kindText, fail } = useReport(setStatus);
  const { everyNode, setExpanded, setSelection, refetchTree } = state;
  const [rename, setRename] = useState<RenameState | null>(null);

  const startRename = (node: ProjectTreeNode) => {
    if (!isRootId(node.id)) setRename({ id: node.id, value: node.name });
  };

  const commitRename = async () => {
    if (rename === null) return;
    const node = everyNode.find((candidate) => candidate.id === rename.id);
    const name = rename.value.trim();
    if (node === undefined || isRootId(node.id) || name === "" || name === node.name) return setRename(null);
    const kind = kindText(node);
    setStatus("info", t("projects.states.renaming", { kind }));
    const outcome = await renameItem(node.id, name, refetchTree);
    if (!outcome.ok) return fail("[Project] Rename failed", outcome.error, "projects.errors.renameFailed");
    const move = (id: string) => remapId(id, node.id, outcome.value.id);
    setExpanded((before) => {
      const next = new Set([...before].map(move));
      if (node.kind === "folder") next.add(outcome.value.id);
      return next;
    });
    setSelection((before) => movedSelection(before, move));
    setRename(null);
    setStatus("info", t("projects.states.renamed", { kind }));
  };

  return { rename, setRename, startRename, commitRename };
}
