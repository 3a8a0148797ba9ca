// The project tree's context menu.

import { ClipboardPaste, Copy, FolderOpen, FolderPlus, Pencil, Trash2, type LucideIcon } from "lucide-react";
import { useRef } from "react";

import type { ProjectTreeNode } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { useDismissOnOutsidePress, useMenuInViewport } from "../../shell";
import { menuOffer, type MenuEntryKey } from "./filesPanelModel";
import { useProjectClipboard } from "./projectClipboard";

export interface MenuState {
  item: ProjectTreeNode | null;
  x: number;
  y: number;
}

export interface MenuActions {
  newFolder: (item: ProjectTreeNode | null) => void;
  paste: (item: ProjectTreeNode | null) => void;
  reveal: (item: ProjectTreeNode) => void;
  copy: (items: ProjectTreeNode[]) => void;
  rename: (item: ProjectTreeNode) => void;
  remove: (items: ProjectTreeNode[]) => void;
}

const ICONS: Readonly<Record<MenuEntryKey, LucideIcon>> = {
  newFolder: FolderPlus,
  paste: ClipboardPaste,
  reveal: FolderOpen,
  copy: Copy,
  rename: Pencil,
  delete: Trash2,
};

export interface TreeMenuProps {
  menu: MenuState;
  treeLoaded: boolean;
  selectedItems: ProjectTreeNode[];
  selected: ReadonlySet<string>;
  onClose: () => void;
  actions: MenuActions;
}

export function TreeMenu({ menu, treeLoaded, selectedItems, selected, onClose, actions }: TreeMenuProps) {
  const { t } = useSettingsTranslation();
  const element = useRef<HTMLDivElement>(null);
  useDismissOnOutsidePress(element, onClose);
  const place = useMenuInViewport(element, menu.x, menu.y);
  const clipCount = useProjectClipboard((state) => state.items.length);

  const { item } = menu;
  const { items, entries } = menuOffer(item, selected, selectedItems, clipCount, treeLoaded);
  const labelOf = (key: MenuEntryKey): string => {
    const one = items.length === 1;
    switch (key) {
      case "newFolder":
        return t("projects.actions.newFolder");
      case "paste":
        return clipCount === 1 ? t("projects.actions.pasteItem") : t("projects.actions.pasteItems", { count: clipCount });
      case "reveal":
        return t("projects.actions.showInFolder");
      case "copy":
        return one ? t("projects.actions.copy") : t("projects.actions.copyItems", { count: items.length });
      case "rename":
        return item?.kind === "folder" ? t("projects.actions.renameFolder") : t("projects.actions.renameFile");
      case "delete":
        return one ? t("projects.actions.delete") : t("projects.actions.deleteItems", { count: items.length });
    }
  };
  const run = (key: MenuEntryKey): void => {
    if (key === "newFolder") actions.newFolder(item);
    else if (key === "paste") actions.paste(item);
    else if (key === "copy") actions.copy(items);
    else if (key === "delete") actions.remove(items);
    else if (item !== null) (key === "reveal" ? actions.reveal : actions.rename)(item);
  };
  return (
    <div ref={element} className="project-context-menu files-context-menu" role="menu" style={place}>
      {entries.map((key) => {
        const Icon = ICONS[key];
        return (
          <button
            key={key}
            type="button"
            role="menuitem"
            className={key === "delete" ? "danger" : undefined}
            onClick={() => {
              onClose();
              run(key);
            }}
          >
            <Icon size={14} aria-hidden="true" />
            <span>{labelOf(key)}</span>
          </button>
        );
      })}
    </div>
  );
}
