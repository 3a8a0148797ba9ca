// Cut, Copy, Paste and Select All for one text field, at the pointer.

import type { TextKey } from "../../i18n";
import { ClipboardPaste, Copy, MousePointer2, Scissors, type LucideIcon } from "lucide-react";
import { useRef, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import "../theme/theme.css";
import { useMenuInViewport } from "./useMenuInViewport";
import "./textEditContextMenu.css";

export type TextEditAction = "cut" | "copy" | "paste" | "selectAll";

export interface TextEditContextMenuProps {
  x: number;
  y: number;
  canCut: boolean;
  canCopy: boolean;
  canPaste: boolean;
  canSelectAll: boolean;
  onAction(action: TextEditAction): void;
}

interface Entry {
  action: TextEditAction;
  labelKey: TextKey;
  icon: LucideIcon;
  enabled: boolean;
}

export function TextEditContextMenu({ x, y, canCut, canCopy, canPaste, canSelectAll, onAction }: TextEditContextMenuProps) {
  const { t } = useSettingsTranslation();
  const entries: Entry[] = [
    { action: "cut", labelKey: "textContextMenu.cut", icon: Scissors, enabled: canCut },
    { action: "copy", labelKey: "textContextMenu.copy", icon: Copy, enabled: canCopy },
    { action: "paste", labelKey: "textContextMenu.paste", icon: ClipboardPaste, enabled: canPaste },
    { action: "selectAll", labelKey: "textContextMenu.selectAll", icon: MousePointer2, enabled: canSelectAll },
  ];
  // Pressing an entry must not take the focus (and with it the selection) from the field.
  const keepFieldFocus = (event: MouseEvent) => event.preventDefault();
  const menu = useRef<HTMLDivElement>(null);
  const place = useMenuInViewport(menu, x, y);
  return createPortal(
    <div
      ref={menu}
      className="project-context-menu text-edit-context-menu"
      role="menu"
      style={place}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
      onMouseDown={keepFieldFocus}
    >
      {entries.map(({ action, labelKey, icon: Icon, enabled }) => (
        <button
          key={action}
          type="button"
          role="menuitem"
          disabled={!enabled}
          onClick={() => onAction(action)}
        >
          <Icon size={13} aria-hidden="true" />
          <span>{t(labelKey)}</span>
        </button>
      ))}
    </div>,
    document.body,
  );
}
