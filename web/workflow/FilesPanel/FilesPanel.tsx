// The active workflow's project folder as a tree: select, open workflows,
// make folders, rename, copy and paste, delete, reveal, import dropped files
// and drag media out. Every change is a command followed by a fresh listing.

import { useQuery } from "@tanstack/react-query";
import {
  ChevronDown,
  ChevronRight,
  ClipboardPaste,
  Copy,
  Film,
  FileText,
  Folder,
  FolderOpen,
  FolderPlus,
  GitBranch,
  ImageIcon,
  Music,
  Pencil,
  RotateCcw,
  Trash2,
  Video,
  type LucideIcon,
} from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";

import {
  confirmDeleteProjectItems,
  copyProjectItems,
  createProjectFolder,
  deleteProjectItem,
  getWorkflowTree,
  importProjectFiles,
  renameProjectItem,
  revealProjectItem,
  type ImportableFile,
  type ProjectTreeNode,
} from "../../bridge";
import { useSettingsTranslation, type TextKey } from "../../i18n";
import { type ProjectItemMediaKind, startGraphDrag, startTimelineDrag, useActiveWorkflowPath } from "../../model";
import { WorkspacePanel, isTextEntryTarget, useDismissOnOutsidePress, useMenuInViewport } from "../../shell";
import { openProjectWorkflow } from "../graphDrag";
import {
  MEDIA_ROW_KINDS,
  allNodes,
  ancestorIds,
  contains,
  isRootId,
  pathToId,
  remapId,
  renameStemEnd,
  rootIdOf,
  rootNodeOf,
  topLevelSelection,
  visibleRows,
} from "./projectTree";
import "./filesPanel.css";

const PROJECT_OUTPUT_WRITTEN_EVENT = "zuvi-studio:project-output-written";
const STATUS_CLEAR_MS = 5000;
const MENU_WIDTH = 188;
const MENU_HEIGHT = 260;
const MENU_MARGIN = 8;

interface Clipboard {
  items: ProjectTreeNode[];
}

// Module-wide, so copied items survive a new workflow and a rebuilt panel.
let clipboard: Clipboard | null = null;

/** Empties the project clipboard (a new page starts with none). */
export function clearProjectClipboard(): void {
  clipboard = null;
}

interface Status {
  kind: "info" | "error";
  text: string;
}

interface MenuState {
  item: ProjectTreeNode | null;
  x: number;
  y: number;
}

/** The failure's own text when it has one, else the operation's fallback. */
function failureText(error: unknown, fallback: string): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text.trim() === "" ? fallback : text;
}

const setWith = (set: ReadonlySet<string>, ...ids: string[]): Set<string> => new Set([...set, ...ids]);

export function menuPosition(x: number, y: number, width: number, height: number): { x: number; y: number } {
  return { x: Math.min(x, width - MENU_WIDTH - MENU_MARGIN), y: Math.min(y, height - MENU_HEIGHT - MENU_MARGIN) };
}

const KIND_ICONS: Readonly<Record<string, LucideIcon>> = {
  workflow: GitBranch,
  image: ImageIcon,
  video: Video,
  audio: Music,
  export: Film,
};

export function FilesPanel() {
  const path = useActiveWorkflowPath();
  return <FilesContent key={path ?? ""} path={path} />;
}

function FilesContent({ path }: { path: string | null }) {
  const { t } = useSettingsTranslation();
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
  const [activeId, setActiveId] = useState<string | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [anchorId, setAnchorId] = useState<string | null>(null);
  const [dropTargetId, setDropTargetId] = useState<string | null>(null);
  const [status, setStatusState] = useState<Status | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [rename, setRename] = useState<{ id: string; value: string } | null>(null);
  const [clip, setClip] = useState<Clipboard | null>(clipboard);
  const panel = useRef<HTMLElement>(null);

  const setStatus = useCallback((kind: Status["kind"], text: string) => setStatusState({ kind, text }), []);
  useEffect(() => {
    if (status === null) return undefined;
    const timer = window.setTimeout(() => setStatusState(null), STATUS_CLEAR_MS);
    return () => window.clearTimeout(timer);
  }, [status]);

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
  const selectedItems = everyNode.filter((node) => selected.has(node.id) && !isRootId(node.id));

  const refetchTree = async () => (await query.refetch()).data;
  const itemsText = (count: number) => t(count === 1 ? "projects.labels.item" : "projects.labels.items", { count });
  const kindText = (node: ProjectTreeNode) => t(node.kind === "folder" ? "projects.kinds.folder" : "projects.kinds.file");
  const fail = (log: string, error: unknown, fallback: TextKey) => {
    console.error(log, error);
    setStatus("error", failureText(error, t(fallback)));
  };

  const selectOnly = (id: string) => {
    setSelected(new Set([id]));
    setActiveId(id);
    setAnchorId(id);
  };

  const select = (node: ProjectTreeNode, shift: boolean, toggle: boolean) => {
    if (shift && anchorId !== null) {
      const ids = rows.map((row) => row.node.id);
      const from = ids.indexOf(anchorId);
      const to = ids.indexOf(node.id);
      if (from >= 0 && to >= 0) {
        const range = ids.slice(Math.min(from, to), Math.max(from, to) + 1);
        setSelected((before) => (toggle ? setWith(before, ...range) : new Set(range)));
        setActiveId(node.id);
        return;
      }
    }
    if (toggle) {
      setSelected((before) => {
        const next = new Set(before);
        if (next.has(node.id)) next.delete(node.id);
        else next.add(node.id);
        return next;
      });
      setActiveId(node.id);
      setAnchorId(node.id);
      return;
    }
    selectOnly(node.id);
  };

  const openWorkflow = (node: ProjectTreeNode) => {
    const activeDocument = tree === undefined || path === null ? undefined : pathToId(tree.root, path);
    if (node.id !== activeDocument) openProjectWorkflow({ name: node.name, path: node.id });
  };

  const activate = (node: ProjectTreeNode, shift: boolean, toggle: boolean, repeated = false) => {
    select(node, shift, toggle);
    // The later clicks of a double-click only select: the first one already
    // opened the folder or the workflow, and a second toggle would shut it.
    if (shift || toggle || repeated) return;
    if (node.kind === "folder" && (node.children?.length ?? 0) > 0) {
      setExpanded((before) => {
        const next = new Set(before);
        if (next.has(node.id)) next.delete(node.id);
        else next.add(node.id);
        return next;
      });
    } else if (node.kind === "workflow") {
      openWorkflow(node);
    }
  };

  const copy = (nodes: readonly ProjectTreeNode[]) => {
    const items = topLevelSelection(nodes).filter((node) => !isRootId(node.id));
    if (items.length === 0) {
      setStatus("error", t("projects.errors.copyNothing"));
      return;
    }
    clipboard = { items };
    setClip(clipboard);
    setStatus("info", t("projects.states.copied", { items: itemsText(items.length) }));
  };

  const paste = async (target: ProjectTreeNode | null) => {
    const items = clipboard?.items ?? [];
    if (items.length === 0) {
      setStatus("error", t("projects.errors.noCopiedItems"));
      return;
    }
    const targetId = target?.id ?? rootId;
    if (targetId === null) return;
    setStatus("info", t("projects.states.pasting", { items: itemsText(items.length) }));
    try {
      const { copied } = await copyProjectItems(
        items.map((item) => item.id),
        targetId,
      );
      await refetchTree();
      setExpanded((before) => setWith(before, ...copied.flatMap((node) => ancestorIds(node.id))));
      const first = copied[0];
      if (first !== undefined) {
        setSelected(new Set(copied.map((node) => node.id)));
        setActiveId(first.id);
        setAnchorId(first.id);
      } else {
        setSelected(new Set([targetId]));
      }
      setStatus("info", t("projects.states.pasted", { items: itemsText(copied.length) }));
    } catch (error) {
      fail("[Project] Paste failed", error, "projects.errors.pasteFailed");
    }
  };

  const newFolder = async (parentId: string) => {
    setStatus("info", t("projects.states.creatingFolder"));
    try {
      const folder = await createProjectFolder(parentId, t("projects.actions.newFolder"));
      await refetchTree();
      setExpanded((before) => setWith(before, parentId, folder.id));
      setRename({ id: folder.id, value: folder.name });
      selectOnly(folder.id);
      setStatus("info", t("projects.states.folderCreated"));
    } catch (error) {
      fail("[Project] Folder create failed", error, "projects.errors.createFolderFailed");
    }
  };

  const startRename = (node: ProjectTreeNode) => {
    if (!isRootId(node.id)) setRename({ id: node.id, value: node.name });
  };

  const commitRename = async () => {
    if (rename === null) return;
    const node = everyNode.find((candidate) => candidate.id === rename.id);
    const name = rename.value.trim();
    if (node === undefined || isRootId(node.id) || name === "" || name === node.name) {
      setRename(null);
      return;
    }
    const kind = kindText(node);
    setStatus("info", t("projects.states.renaming", { kind }));
    try {
      const renamed = await renameProjectItem(node.id, name);
      await refetchTree();
      const move = (id: string) => remapId(id, node.id, renamed.id);
      setExpanded((before) => {
        const next = new Set([...before].map(move));
        if (node.kind === "folder") next.add(renamed.id);
        return next;
      });
      setActiveId((before) => (before === null ? null : move(before)));
      setSelected((before) => new Set([...before].map(move)));
      setAnchorId((before) => (before === null ? null : move(before)));
      setRename(null);
      setStatus("info", t("projects.states.renamed", { kind }));
    } catch (error) {
      // The field stays open with the typed name.
      fail("[Project] Rename failed", error, "projects.errors.renameFailed");
    }
  };

  const remove = async (nodes: readonly ProjectTreeNode[]) => {
    const items = topLevelSelection(nodes).filter((node) => !isRootId(node.id));
    const first = items[0];
    if (first === undefined) return;
    const labels = { cancelLabel: t("projects.dialogs.cancel"), okLabel: t("projects.dialogs.deleteOk") };
    const confirmed =
      items.length === 1
        ? await confirmDeleteProjectItems(first.name, first.kind === "folder" ? "folder" : "file", {
            ...labels,
            title: t("projects.dialogs.deleteItemTitle"),
            message: t("projects.dialogs.deleteItemMessage", { kind: kindText(first), name: first.name }),
          })
        : await confirmDeleteProjectItems(items.length, {
            ...labels,
            title: t("projects.dialogs.deleteItemsTitle"),
            message: t("projects.dialogs.deleteItemsMessage", { count: items.length }),
          });
    if (!confirmed) {
      setStatus("info", t("projects.states.deleteCancelled"));
      return;
    }
    setStatus("info", t("projects.states.deleting", { items: itemsText(items.length) }));
    try {
      for (const item of items) await deleteProjectItem(item.id);
      await refetchTree();
      const gone = (id: string) => items.some((item) => contains(item.id, id));
      setExpanded((before) => new Set([...before].filter((id) => !gone(id))));
      setActiveId((before) => (before !== null && gone(before) ? null : before));
      setSelected((before) => new Set([...before].filter((id) => !gone(id))));
      setAnchorId((before) => (before !== null && gone(before) ? null : before));
      setStatus("info", t("projects.states.deleted", { items: itemsText(items.length) }));
    } catch (error) {
      fail("[Project] Delete failed", error, "projects.errors.deleteFailed");
    }
  };

  const reveal = async (node: ProjectTreeNode) => {
    try {
      await revealProjectItem(node.id);
    } catch (error) {
      fail("[Project] Reveal failed", error, "projects.errors.showInFolderFailed");
    }
  };

  const importFiles = async (files: readonly ImportableFile[], targetId: string | null) => {
    if (targetId === null) {
      setStatus("error", t("projects.errors.chooseFolderBeforeImport"));
      return;
    }
    if (files.length === 0) {
      setStatus("error", t("projects.errors.noImportableFiles"));
      return;
    }
    setStatus("info", t("projects.states.copyingFiles", { count: files.length }));
    try {
      const { imported } = await importProjectFiles(files, targetId);
      await refetchTree();
      setExpanded((before) => setWith(before, ...imported.flatMap((entry) => ancestorIds(entry.path))));
      selectOnly(imported[0]?.path ?? targetId);
      setStatus("info", t("projects.states.copiedFiles", { count: imported.length }));
    } catch (error) {
      fail("[Project] File import failed", error, "projects.errors.importFailed");
    }
  };

  // Outputs written into this workflow show up selected.
  const latest = useRef({ tree, refetchTree, setStatus, t });
  latest.current = { tree, refetchTree, setStatus, t };
  useEffect(() => {
    const onWritten = (event: Event) => {
      const written = (event as CustomEvent<{ path?: unknown }>).detail?.path;
      const current = latest.current;
      if (typeof written !== "string" || current.tree === undefined) return;
      const id = pathToId(current.tree.root, written);
      if (id === undefined) return;
      void current.refetchTree().then(() => {
        setExpanded((before) => setWith(before, ...ancestorIds(id)));
        setSelected(new Set([id]));
        setActiveId(id);
        setAnchorId(id);
        current.setStatus("info", current.t("projects.states.outputSaved"));
      });
    };
    window.addEventListener(PROJECT_OUTPUT_WRITTEN_EVENT, onWritten);
    return () => window.removeEventListener(PROJECT_OUTPUT_WRITTEN_EVENT, onWritten);
  }, []);

  // The panel's keys, and a press elsewhere clearing the selection.
  const keys = useRef({ rename, selectedItems, activeId, everyNode, copy, paste, remove });
  keys.current = { rename, selectedItems, activeId, everyNode, copy, paste, remove };
  useEffect(() => {
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      const current = keys.current;
      const target = event.target;
      if (current.rename !== null || !(target instanceof Node) || panel.current?.contains(target) !== true) return;
      if (isTextEntryTarget(target)) return;
      const withCommand = event.ctrlKey || event.metaKey;
      const key = event.key.toLowerCase();
      if (withCommand && key === "c") {
        if (current.selectedItems.length === 0) return;
        event.preventDefault();
        current.copy(current.selectedItems);
      } else if (withCommand && key === "v") {
        if ((clipboard?.items.length ?? 0) === 0) return;
        event.preventDefault();
        void current.paste(current.everyNode.find((node) => node.id === current.activeId) ?? null);
      } else if ((event.key === "Delete" || event.key === "Backspace") && current.selectedItems.length > 0) {
        event.preventDefault();
        void current.remove(current.selectedItems);
      }
    };
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Node && panel.current?.contains(event.target) === true) return;
      setActiveId(null);
      setSelected(new Set());
      setAnchorId(null);
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("pointerdown", onPointerDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("pointerdown", onPointerDown);
    };
  }, []);

  const openMenu = (event: MouseEvent, item: ProjectTreeNode | null) => {
    event.preventDefault();
    event.stopPropagation();
    if (item === null) {
      setSelected(new Set());
      setActiveId(null);
      setAnchorId(null);
    } else if (selected.has(item.id)) {
      setActiveId(item.id);
    } else {
      selectOnly(item.id);
    }
    setMenu({ item, ...menuPosition(event.clientX, event.clientY, window.innerWidth, window.innerHeight) });
  };

  const onFileDrag = (event: DragEvent, id: string | null) => {
    if (!Array.from(event.dataTransfer?.types ?? []).includes("Files")) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = id === null ? "none" : "copy";
    setDropTargetId(id);
  };
  const onFileDragLeave = (event: DragEvent, id: string) => {
    const next = event.relatedTarget;
    if (next instanceof Node && event.currentTarget.contains(next)) return;
    setDropTargetId((before) => (before === id ? null : before));
  };
  const onFileDrop = (event: DragEvent, id: string | null) => {
    if (!Array.from(event.dataTransfer?.types ?? []).includes("Files")) return;
    event.preventDefault();
    event.stopPropagation();
    setDropTargetId(null);
    if (id === null) return;
    void importFiles(Array.from(event.dataTransfer.files) as ImportableFile[], id);
  };

  const onMediaDragStart = (event: DragEvent<HTMLDivElement>, node: ProjectTreeNode) => {
    if (!MEDIA_ROW_KINDS.has(node.kind) || rename?.id === node.id) {
      event.preventDefault();
      return;
    }
    selectOnly(node.id);
    const item = { kind: "project-item", mediaKind: node.kind as ProjectItemMediaKind, name: node.name, path: node.id } as const;
    startGraphDrag(event.dataTransfer, item, node.name, { element: event.currentTarget, clientX: event.clientX, clientY: event.clientY });
    startTimelineDrag(event.dataTransfer, item, node.name);
  };

  // The canvas's window drag handler knows this panel as a project item's source by "project-panel".
  const classes = ["files-panel", "project-panel"];
  if (dropTargetId !== null) classes.push("file-drop-active", "file-drop-targeting");

  return (
    <WorkspacePanel ref={panel} className={classes.join(" ")}>
      <header className="files-heading">
        <span className="files-root" title={tree?.root}>
          {tree?.root}
        </span>
        <button
          type="button"
          className="files-refresh"
          aria-label={t("projects.actions.refresh")}
          title={t("projects.actions.refresh")}
          disabled={path === null || path === "" || query.isFetching}
          onClick={() => void query.refetch()}
        >
          <RotateCcw size={13} aria-hidden="true" />
        </button>
      </header>
      {status !== null ? (
        <p className={`project-import-status ${status.kind}`} role={status.kind === "error" ? "alert" : "status"}>
          {status.text}
        </p>
      ) : null}
      <div
        className="files-tree"
        role="tree"
        onClick={(event) => {
          if (event.target !== event.currentTarget) return;
          setSelected(new Set());
          setActiveId(null);
          setAnchorId(null);
        }}
        onContextMenu={(event) => openMenu(event, null)}
        onDragEnter={(event) => onFileDrag(event, null)}
        onDragOver={(event) => onFileDrag(event, null)}
        onDrop={(event) => onFileDrop(event, null)}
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
              selected={selected.has(node.id)}
              dropTarget={dropTargetId === node.id}
              rename={rename?.id === node.id ? rename.value : null}
              onActivate={activate}
              onMenu={openMenu}
              onRenameStart={startRename}
              onRenameChange={(value) => setRename({ id: node.id, value })}
              onRenameCommit={() => void commitRename()}
              onRenameCancel={() => setRename(null)}
              onFileDrag={onFileDrag}
              onFileDragLeave={onFileDragLeave}
              onFileDrop={onFileDrop}
              onMediaDragStart={onMediaDragStart}
            />
          ))
        )}
      </div>
      {menu !== null ? (
        <TreeMenu
          menu={menu}
          treeLoaded={tree !== undefined}
          selectedItems={selectedItems}
          selected={selected}
          clip={clip}
          onClose={() => setMenu(null)}
          actions={{
            newFolder: (item) => void newFolder(item?.id ?? rootId ?? ""),
            paste: (item) => void paste(item),
            reveal: (item) => void reveal(item),
            copy,
            rename: startRename,
            remove: (items) => void remove(items),
          }}
        />
      ) : null}
    </WorkspacePanel>
  );
}

interface RowProps {
  node: ProjectTreeNode;
  depth: number;
  expanded: boolean;
  selected: boolean;
  dropTarget: boolean;
  rename: string | null;
  onActivate: (node: ProjectTreeNode, shift: boolean, toggle: boolean, repeated?: boolean) => void;
  onMenu: (event: MouseEvent, node: ProjectTreeNode) => void;
  onRenameStart: (node: ProjectTreeNode) => void;
  onRenameChange: (value: string) => void;
  onRenameCommit: () => void;
  onRenameCancel: () => void;
  onFileDrag: (event: DragEvent, id: string) => void;
  onFileDragLeave: (event: DragEvent, id: string) => void;
  onFileDrop: (event: DragEvent, id: string) => void;
  onMediaDragStart: (event: DragEvent<HTMLDivElement>, node: ProjectTreeNode) => void;
}

function TreeRowView(props: RowProps) {
  const { t } = useSettingsTranslation();
  const { node, depth, expanded, selected, dropTarget, rename } = props;
  const renaming = rename !== null;
  const hasChildren = (node.children?.length ?? 0) > 0;
  const media = MEDIA_ROW_KINDS.has(node.kind);
  const Icon = node.kind === "folder" ? (expanded ? FolderOpen : Folder) : (KIND_ICONS[node.kind] ?? FileText);
  const classes = ["project-tree-row", node.kind];
  if (expanded) classes.push("expanded");
  if (selected) classes.push("active");
  if (dropTarget) classes.push("file-drop-target");
  if (renaming) classes.push("renaming");
  if (node.status !== undefined) classes.push(`status-${node.status}`);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (renaming || event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      props.onActivate(node, event.shiftKey, event.ctrlKey || event.metaKey);
    } else if (event.key === "F2") {
      event.preventDefault();
      props.onRenameStart(node);
    }
  };

  return (
    <div
      className={classes.join(" ")}
      role="treeitem"
      tabIndex={0}
      aria-selected={selected}
      aria-expanded={hasChildren ? expanded : undefined}
      data-id={node.id}
      style={{ paddingLeft: 6 + 14 * depth }}
      draggable={media && !renaming}
      onMouseDown={(event) => {
        if (media || renaming) return;
        event.preventDefault();
        event.currentTarget.focus({ preventScroll: true });
      }}
      onClick={(event) => {
        if (!renaming) props.onActivate(node, event.shiftKey, event.ctrlKey || event.metaKey, event.detail > 1);
      }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => props.onMenu(event, node)}
      onDragStart={(event) => props.onMediaDragStart(event, node)}
      onDragEnter={(event) => props.onFileDrag(event, node.id)}
      onDragOver={(event) => props.onFileDrag(event, node.id)}
      onDragLeave={(event) => props.onFileDragLeave(event, node.id)}
      onDrop={(event) => props.onFileDrop(event, node.id)}
    >
      <span className="project-tree-chevron" aria-hidden="true">
        {hasChildren ? expanded ? <ChevronDown size={12} /> : <ChevronRight size={12} /> : null}
      </span>
      <Icon className="project-tree-icon" size={14} aria-hidden="true" />
      {renaming ? (
        <RenameField
          node={node}
          value={rename}
          onChange={props.onRenameChange}
          onCommit={props.onRenameCommit}
          onCancel={props.onRenameCancel}
        />
      ) : (
        <span className="project-tree-name">{node.name}</span>
      )}
      {node.status !== undefined ? (
        <span className="project-tree-status">{node.status === "active" ? t("projects.labels.active") : node.status}</span>
      ) : null}
    </div>
  );
}

function RenameField({
  node,
  value,
  onChange,
  onCommit,
  onCancel,
}: {
  node: ProjectTreeNode;
  value: string;
  onChange: (value: string) => void;
  onCommit: () => void;
  onCancel: () => void;
}) {
  const field = useRef<HTMLInputElement>(null);
  const cancelled = useRef(false);
  useEffect(() => {
    field.current?.focus();
  }, []);
  return (
    <input
      ref={field}
      className="project-tree-rename"
      value={value}
      aria-label={node.name}
      onFocus={(event) => event.currentTarget.setSelectionRange(0, renameStemEnd(event.currentTarget.value, node.kind))}
      onChange={(event) => onChange(event.currentTarget.value)}
      onClick={(event) => event.stopPropagation()}
      onMouseDown={(event) => event.stopPropagation()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === "Escape") {
          event.preventDefault();
          cancelled.current = true;
          onCancel();
        }
      }}
      onBlur={() => {
        if (!cancelled.current) onCommit();
      }}
    />
  );
}

interface MenuActions {
  newFolder: (item: ProjectTreeNode | null) => void;
  paste: (item: ProjectTreeNode | null) => void;
  reveal: (item: ProjectTreeNode) => void;
  copy: (items: ProjectTreeNode[]) => void;
  rename: (item: ProjectTreeNode) => void;
  remove: (items: ProjectTreeNode[]) => void;
}

function TreeMenu({
  menu,
  treeLoaded,
  selectedItems,
  selected,
  clip,
  onClose,
  actions,
}: {
  menu: MenuState;
  treeLoaded: boolean;
  selectedItems: ProjectTreeNode[];
  selected: ReadonlySet<string>;
  clip: Clipboard | null;
  onClose: () => void;
  actions: MenuActions;
}) {
  const { t } = useSettingsTranslation();
  const element = useRef<HTMLDivElement>(null);
  useDismissOnOutsidePress(element, onClose);
  const place = useMenuInViewport(element, menu.x, menu.y);

  const { item } = menu;
  const items =
    item === null || isRootId(item.id)
      ? []
      : selected.has(item.id)
        ? topLevelSelection(selectedItems)
        : [item];
  const clipCount = clip?.items.length ?? 0;
  const entries: { key: string; icon: LucideIcon; label: string; danger?: boolean; run: () => void }[] = [];
  if (treeLoaded && (item === null || item.kind === "folder")) {
    entries.push({ key: "newFolder", icon: FolderPlus, label: t("projects.actions.newFolder"), run: () => actions.newFolder(item) });
  }
  if (clipCount > 0) {
    entries.push({
      key: "paste",
      icon: ClipboardPaste,
      label: clipCount === 1 ? t("projects.actions.pasteItem") : t("projects.actions.pasteItems", { count: clipCount }),
      run: () => actions.paste(item),
    });
  }
  if (item !== null) {
    entries.push({ key: "reveal", icon: FolderOpen, label: t("projects.actions.showInFolder"), run: () => actions.reveal(item) });
  }
  if (items.length > 0) {
    entries.push({
      key: "copy",
      icon: Copy,
      label: items.length === 1 ? t("projects.actions.copy") : t("projects.actions.copyItems", { count: items.length }),
      run: () => actions.copy(items),
    });
  }
  if (item !== null && !isRootId(item.id) && items.length === 1) {
    entries.push({
      key: "rename",
      icon: Pencil,
      label: item.kind === "folder" ? t("projects.actions.renameFolder") : t("projects.actions.renameFile"),
      run: () => actions.rename(item),
    });
  }
  if (items.length > 0) {
    entries.push({
      key: "delete",
      icon: Trash2,
      danger: true,
      label: items.length === 1 ? t("projects.actions.delete") : t("projects.actions.deleteItems", { count: items.length }),
      run: () => actions.remove(items),
    });
  }
  return (
    <div ref={element} className="project-context-menu files-context-menu" role="menu" style={place}>
      {entries.map(({ key, icon: Icon, label, danger, run }) => (
        <button
          key={key}
          type="button"
          role="menuitem"
          className={danger === true ? "danger" : undefined}
          onClick={() => {
            onClose();
            run();
          }}
        >
          <Icon size={14} aria-hidden="true" />
          <span>{label}</span>
        </button>
      ))}
    </div>
  );
}
