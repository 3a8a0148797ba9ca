// The listing of the active workflow's project folder and what the user has
// open and selected in it. Folders open the first time a listing arrives;
// later listings keep the user's choices and only add the root.

import { useQuery } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useState } from "react";

import { getWorkflowTree } from "../../bridge";
import { allNodes, isRootId, rootIdOf, rootNodeOf, visibleRows } from "./projectTree";
import { NO_SELECTION, setWith, type TreeSelection } from "./treeSelection";

const STATUS_CLEAR_MS = 5000;

export interface Status {
  kind: "info" | "error";
  text: string;
}

/** The status line; each message clears itself after a while. */
export function useStatus() {
  const [status, setStatusState] = useState<Status | null>(null);
  const setStatus = useCallback((kind: Status["kind"], text: string) => setStatusState({ kind, text }), []);
  useEffect(() => {
    if (status === null) return undefined;
    const timer = window.setTimeout(() => setStatusState(null), STATUS_CLEAR_MS);
    return () => window.clearTimeout(timer);
  }, [status]);
  return { status, setStatus };
}

export function useProjectTree(path: string | null) {
  const query = useQuery({
    queryKey: ["workflow-files", path],
    queryFn: () => getWorkflowTree(path ?? ""),
    enabled: path !== null && path !== "",
    refetchOnMount: "always",
  });
  const tree = query.data;
  const roots = useMemo(() => (tree === undefined ? [] : [rootNodeOf(tree)]), [tree]);
  const rootId = tree === undefined ? null : rootIdOf(tree.root);

  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [selection, setSelection] = useState<TreeSelection>(NO_SELECTION);

  useEffect(() => {
    if (tree === undefined) return;
    const root = rootIdOf(tree.root);
    setExpanded((before) =>
      before.size === 0
        ? new Set([root, ...tree.items.filter((item) => item.kind === "folder").map((item) => item.id)])
        : setWith(before, root),
    );
  }, [tree]);

  const rows = useMemo(() => visibleRows(roots, expanded), [roots, expanded]);
  const everyNode = useMemo(() => allNodes(roots), [roots]);
  const selectedItems = everyNode.filter((node) => selection.selected.has(node.id) && !isRootId(node.id));
  const { refetch } = query;
  const refetchTree = useCallback(async () => (await refetch()).data, [refetch]);

  return { query, tree, rootId, rows, everyNode, selectedItems, expanded, setExpanded, selection, setSelection, refetchTree };
}

export type ProjectTreeState = ReturnType<typeof useProjectTree>;
