// The active workflow's project folder as a tree: select, open workflows,
// make folders, rename, copy and paste, delete, reveal, import dropped files
// and drag media out. Every change is a command followed by a fresh listing.

import { RotateCcw } from "lucide-react";
import { useRef, useState, type MouseEvent } from "react";

import type { ProjectTreeNode } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { useActiveWorkflowPath } from "../../model";
import { WorkspacePanel } from "../../shell";
import { openProjectWorkflow } from "../graphDrag";
import { menuPosition } from "./filesPanelModel";
import { pathToId } from "./projectTree";
import { TreeMenu, type MenuState } from "./TreeMenu";
import { TreeRows } from "./TreeRows";
import { NO_SELECTION, clickedSelection, menuSelection, onlySelected, toggled } from "./treeSelection";
import { useStatus, useProjectTree, type ProjectTreeState, type Status } from "./useProjectTree";
import { useProjectActions } from "./useProjectActions";
import { usePanelListeners } from "./usePanelListeners";
import { useTreeDrags } from "./useTreeDrags";
import "./filesPanel.css";

export { clearProjectClipboard } from "./projectClipboard";

export function FilesPanel() {
  const path = useActiveWorkflowPath();
  return <FilesContent key={path ?? ""} path={path} />;
}

/** A click or Enter on a row: select it, and without a modifier open its folder or its workflow. */
function useActivate(state: ProjectTreeState, path: string | null) {
  const { tree, rows, setSelection, setExpanded } = state;
  return (node: ProjectTreeNode, shift: boolean, toggle: boolean, repeated = false) => {
    setSelection((before) => clickedSelection(before, rows, node.id, shift, toggle));
    // The later clicks of a double-click only select: the first one already
    // opened the folder or the workflow, and a second toggle would shut it.
    if (shift || toggle || repeated) return;
    if (node.kind === "folder" && (node.children?.length ?? 0) > 0) {
      setExpanded((before) => toggled(before, node.id));
    } else if (node.kind === "workflow") {
      const activeDocument = tree === undefined || path === null ? undefined : pathToId(tree.root, path);
      if (node.id !== activeDocument) openProjectWorkflow({ name: node.name, path: node.id });
    }
  };
}

function FilesContent({ path }: { path: string | null }) {
  const state = useProjectTree(path);
  const { status, setStatus } = useStatus();
  const actions = useProjectActions(state, setStatus);
  const panel = useRef<HTMLElement>(null);
  usePanelListeners(panel, state, actions, setStatus);
  const activate = useActivate(state, path);
  const selectOnly = (id: string) => state.setSelection(onlySelected(id));
  const drags = useTreeDrags(actions.importDropped, actions.rename?.id ?? null, selectOnly);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const { tree, rootId, selection } = state;

  const openMenu = (event: MouseEvent, item: ProjectTreeNode | null) => {
    event.preventDefault();
    event.stopPropagation();
    state.setSelection((before) => menuSelection(before, item?.id ?? null));
    setMenu({ item, ...menuPosition(event.clientX, event.clientY, window.innerWidth, window.innerHeight) });
  };

  // The canvas's window drag handler knows this panel as a project item's source by "project-panel".
  const classes = ["files-panel", "project-panel"];
  if (drags.dropTargetId !== null) classes.push("file-drop-active", "file-drop-targeting");

  return (
    <WorkspacePanel ref={panel} className={classes.join(" ")}>
      <FilesHeading state={state} disabled={path === null || path === ""} />
      <StatusLine status={status} />
      <TreeRows
        state={state}
        actions={actions}
        drags={drags}
        onActivate={activate}
        onMenu={openMenu}
        onClear={() => state.setSelection(NO_SELECTION)}
      />
      {menu !== null ? (
        <TreeMenu
          menu={menu}
          treeLoaded={tree !== undefined}
          selectedItems={state.selectedItems}
          selected={selection.selected}
          onClose={() => setMenu(null)}
          actions={{
            newFolder: (item) => void actions.newFolder(item?.id ?? rootId ?? ""),
            paste: (item) => void actions.paste(item),
            reveal: (item) => void actions.reveal(item),
            copy: actions.copy,
            rename: actions.startRename,
            remove: (items) => void actions.remove(items),
          }}
        />
      ) : null}
    </WorkspacePanel>
  );
}

function FilesHeading({ state, disabled }: { state: ProjectTreeState; disabled: boolean }) {
  const { t } = useSettingsTranslation();
  const { tree, query } = state;
  return (
    <header className="files-heading">
      <span className="files-root" title={tree?.root}>
        {tree?.root}
      </span>
      <button
        type="button"
        className="files-refresh"
        aria-label={t("projects.actions.refresh")}
        title={t("projects.actions.refresh")}
        disabled={disabled || query.isFetching}
        onClick={() => void query.refetch()}
      >
        <RotateCcw size={13} aria-hidden="true" />
      </button>
    </header>
  );
}

function StatusLine({ status }: { status: Status | null }) {
  if (status === null) return null;
  return (
    <p className={`project-import-status ${status.kind}`} role={status.kind === "error" ? "alert" : "status"}>
      {status.text}
    </p>
  );
}
