// The tree's rows, or what stands in for them while there are none.

import type { MouseEvent } from "react";

import type { ProjectTreeNode } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { TreeRowView } from "./TreeRow";
import type { ProjectActions } from "./useProjectActions";
import type { ProjectTreeState } from "./useProjectTree";
import type { useTreeDrags } from "./useTreeDrags";

export interface TreeRowsProps {
  state: ProjectTreeState;
  actions: ProjectActions;
  drags: ReturnType<typeof useTreeDrags>;
  onActivate: (node: ProjectTreeNode, shift: boolean, toggle: boolean, repeated?: boolean) => void;
  onMenu: (event: MouseEvent, item: ProjectTreeNode | null) => void;
  onClear: () => void;
}

export function TreeRows({ state, actions, drags, onActivate, onMenu, onClear }: TreeRowsProps) {
  const { t } = useSettingsTranslation();
  const { query, rows, expanded, selection } = state;
  const { rename, setRename } = actions;
  return (
    <div
      className="files-tree"
      role="tree"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClear();
      }}
      onContextMenu={(event) => onMenu(event, null)}
      onDragEnter={(event) => drags.onFileDrag(event, null)}
      onDragOver={(event) => drags.onFileDrag(event, null)}
      onDrop={(event) => drags.onFileDrop(event, null)}
    >
      {rows.length === 0 ? (
        <p className="files-empty">
          {query.isPending && query.fetchStatus === "fetching"
            ? t("projects.states.loading")
            : query.isError
              ? t("projects.errors.readFailed")
              : t("projects.states.noFiles")}
        </p>
      ) : (
        rows.map(({ node, depth }) => (
          <TreeRowView
            key={node.id}
            node={node}
            depth={depth}
            expanded={expanded.has(node.id)}
            selected={selection.selected.has(node.id)}
            dropTarget={drags.dropTargetId === node.id}
            rename={rename?.id === node.id ? rename.value : null}
            onActivate={onActivate}
            onMenu={onMenu}
            onRenameStart={actions.startRename}
            onRenameChange={(value) => setRename({ id: node.id, value })}
            onRenameCommit={() => void actions.commitRename()}
            onRenameCancel={() => setRename(null)}
            onFileDrag={drags.onFileDrag}
            onFileDragLeave={drags.onFileDragLeave}
            onFileDrop={drags.onFileDrop}
            onMediaDragStart={drags.onMediaDragStart}
          />
        ))
      )}
    </div>
  );
}
