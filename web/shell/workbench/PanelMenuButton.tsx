import { Ellipsis } from "lucide-react";
import type { PointerEvent as ReactPointerEvent, MouseEvent as ReactMouseEvent } from "react";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";

export interface PanelMenuButtonProps {
  holderId: string;
  /** Extra classes, such as "tool" in the Timeline's header. */
  className?: string;
  onOpen: (holderId: string, anchor: DOMRect) => void;
}

const stopPress = (event: ReactPointerEvent | ReactMouseEvent) => {
  // A press here opens the menu; it must never start dragging the tab.
  event.stopPropagation();
};

export function PanelMenuButton({ holderId, className, onOpen }: PanelMenuButtonProps) {
  const { t } = useSettingsTranslation();
  const label = t("workspace.tabs.menu");
  return (
    <button
      type="button"
      className={className ? `panel-menu-button ${className}` : "panel-menu-button"}
      title={label}
      aria-label={label}
      aria-haspopup="menu"
      draggable={false}
      onPointerDown={stopPress}
      onMouseDown={stopPress}
      onClick={(event) => {
        event.stopPropagation();
        onOpen(holderId, event.currentTarget.getBoundingClientRect());
      }}
    >
      <Ellipsis size={14} strokeWidth={2} aria-hidden="true" />
    </button>
  );
}
