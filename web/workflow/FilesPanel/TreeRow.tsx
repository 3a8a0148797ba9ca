// One row of the project tree, and the field that renames it in place.

import { ChevronDown, ChevronRight, Film, FileText, Folder, FolderOpen, GitBranch, ImageIcon, Music, Video, type LucideIcon } from "lucide-react";
import { useEffect, useRef, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";

import type { ProjectTreeNode } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { MEDIA_ROW_KINDS, renameStemEnd } from "./projectTree";

const KIND_ICONS: Readonly<Record<string, LucideIcon>> = {
  workflow: GitBranch,
  image: ImageIcon,
  video: Video,
  audio: Music,
  export: Film,
};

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

export function TreeRowView(props: RowProps) {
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

