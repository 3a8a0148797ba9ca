import { Maximize2, Minimize2, Plus, X } from "lucide-react";
import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { PanelMenuEntry } from "./panelMenu";
import { panelTitleKey } from "./panels";

export interface PanelMenuProps {
  entries: readonly PanelMenuEntry[];
  anchor: DOMRect;
  onClose: () => void;
  onChoose: (entry: PanelMenuEntry) => void;
}

const MENU_GAP_PX = 2;

/**
 * A group's menu, fixed in the window with its right edge under the button's
 * right edge. It lives in the page body so that no panel clips it.
 */
export function PanelMenu({ entries, anchor, onClose, onChoose }: PanelMenuProps) {
  const { t } = useSettingsTranslation();
  const menuRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    const onPress = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !menuRef.current?.contains(event.target)) closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("pointerdown", onPress, true);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pointerdown", onPress, true);
    };
  }, []);

  useEffect(() => {
    menuRef.current?.querySelector<HTMLElement>("[role='menuitem']")?.focus();
  }, []);

  const viewportWidth = document.documentElement.clientWidth || window.innerWidth;
  const style = { top: anchor.bottom + MENU_GAP_PX, right: Math.max(0, viewportWidth - anchor.right) };

  const choose = (entry: PanelMenuEntry) => {
    onClose();
    onChoose(entry);
  };

  return createPortal(
    <div ref={menuRef} className="project-context-menu panel-menu" role="menu" style={style} data-zuvi-drag-region="false">
      {entries.map((entry, index) => {
        switch (entry.kind) {
          case "maximize":
            return (
              <button key="maximize" type="button" role="menuitem" className="panel-menu-maximize" onClick={() => choose(entry)}>
                {entry.maximized ? <Minimize2 size={13} aria-hidden="true" /> : <Maximize2 size={13} aria-hidden="true" />}
                <span>{t(entry.maximized ? "workspace.tabs.restore" : "workspace.tabs.maximize")}</span>
              </button>
            );
          case "separator":
            return <div key={`separator-${index}`} className="panel-menu-separator" role="separator" />;
          case "heading":
            return (
              <div key="heading" className="toolbar-menu-heading" role="presentation">
                {t("workspace.tabs.addHeading")}
              </div>
            );
          case "add":
            return (
              <button
                key={`add-${entry.panel}`}
                type="button"
                role="menuitem"
                className="panel-menu-add"
                onClick={() => choose(entry)}
              >
                <Plus size={13} aria-hidden="true" />
                <span>{t(panelTitleKey(entry.panel))}</span>
              </button>
            );
          case "close": {
            const name = entry.panel === undefined ? entry.name : t(panelTitleKey(entry.panel));
            return (
              <button key="close" type="button" role="menuitem" className="panel-menu-close" onClick={() => choose(entry)}>
                <X size={13} aria-hidden="true" />
                <span>{t("workspace.tabs.closePanel", { name })}</span>
              </button>
            );
          }
          default:
            return null;
        }
      })}
    </div>,
    document.body,
  );
}
