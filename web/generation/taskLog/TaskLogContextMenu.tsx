// The menu of one Task Log row. Every action closes it; a failing copy or
// remote open is only logged, a failing reveal also says why on the status line.

import { Copy, ExternalLink, FolderOpen, MousePointer2, type LucideIcon } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";

import { openExternalUrl, revealOutputFile } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { copyTextToClipboard, reportFailure, useDismissOnOutsidePress, useMenuInViewport } from "../../shell";
import { selectTaskLogRow } from "./selectTaskLogRow";
import { outputRemoteUrl, type TaskLogRow } from "./taskLogRows";

export interface TaskLogContextMenuProps {
  row: TaskLogRow;
  x: number;
  y: number;
  onClose: () => void;
}

function MenuItem({ icon: Icon, onSelect, children }: { icon: LucideIcon; onSelect: () => void; children: ReactNode }) {
  return (
    <button type="button" role="menuitem" onClick={onSelect}>
      <Icon size={14} aria-hidden="true" />
      <span>{children}</span>
    </button>
  );
}

export function TaskLogContextMenu({ row, x, y, onClose }: TaskLogContextMenuProps) {
  const { t } = useSettingsTranslation();
  const menu = useRef<HTMLDivElement>(null);
  useDismissOnOutsidePress(menu, onClose);
  const place = useMenuInViewport(menu, x, y);
  // Opened from the keyboard too: the first action takes the focus.
  useEffect(() => menu.current?.querySelector<HTMLElement>("[role='menuitem']")?.focus(), []);

  const remoteUrl = outputRemoteUrl(row.output);
  const localPath = row.output?.path;
  const act = (action: () => void) => () => {
    onClose();
    action();
  };

  return createPortal(
    <div
      ref={menu}
      className="project-context-menu task-log-context-menu"
      role="menu"
      style={place}
      onContextMenu={(event) => event.preventDefault()}
    >
      <MenuItem icon={MousePointer2} onSelect={act(() => selectTaskLogRow(row))}>
        {t(row.output === undefined ? "taskLog.actions.selectNode" : "taskLog.actions.selectNodeAndOutput")}
      </MenuItem>
      <MenuItem
        icon={Copy}
        onSelect={act(() => {
          // The run's own id: the one the node, the log and the output documents share, not the service's.
          copyTextToClipboard(row.entry.id, null).catch((error: unknown) => console.error("[TaskLog] Failed to copy task id", error));
        })}
      >
        {t("taskLog.actions.copyTaskId")}
      </MenuItem>
      {remoteUrl !== undefined && (
        <MenuItem
          icon={ExternalLink}
          onSelect={act(() => {
            openExternalUrl(remoteUrl).catch((error: unknown) => console.error("[TaskLog] Failed to open remote URL", error));
          })}
        >
          {t("taskLog.actions.openRemoteUrl")}
        </MenuItem>
      )}
      {localPath !== undefined && localPath !== "" && (
        <MenuItem
          icon={FolderOpen}
          onSelect={act(() => {
            revealOutputFile(localPath).catch((error: unknown) => reportFailure("[TaskLog] Failed to reveal output", error));
          })}
        >
          {t("taskLog.actions.revealOutput")}
        </MenuItem>
      )}
    </div>,
    document.body,
  );
}
