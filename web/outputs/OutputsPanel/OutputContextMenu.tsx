// The menu of one output: open, save a copy, reveal, and (where the caller
// allows it) delete. A failing action becomes one status message.

import { ExternalLink, FolderOpen, Save, Trash2, type LucideIcon } from "lucide-react";
import { useRef } from "react";
import { createPortal } from "react-dom";

import { useSettingsTranslation } from "../../i18n";
import { reportFailure, setStatusLine, statusText, useDismissOnOutsidePress, useMenuInViewport } from "../../shell";
import type { OutputAsset } from "../outputsStore";
import { remoteUrlOf } from "../remoteAvailability";
import { OUTPUT_ACTIONS, OUTPUT_ACTION_LABELS, type OutputAction } from "./outputActions";

export interface OutputContextMenuProps {
  output: OutputAsset;
  x: number;
  y: number;
  onClose: () => void;
  allowDelete?: boolean;
}

const ENTRIES: readonly { action: OutputAction; icon: LucideIcon; key: "open" | "save" | "openInFolder" | "delete" }[] = [
  { action: "open", icon: ExternalLink, key: "open" },
  { action: "save", icon: Save, key: "save" },
  { action: "openInFolder", icon: FolderOpen, key: "openInFolder" },
  { action: "delete", icon: Trash2, key: "delete" },
];

export function OutputContextMenu({ output, x, y, onClose, allowDelete = true }: OutputContextMenuProps) {
  const { t } = useSettingsTranslation();
  const menu = useRef<HTMLDivElement>(null);

  useDismissOnOutsidePress(menu, onClose);
  const place = useMenuInViewport(menu, x, y);

  const reachable = output.path !== undefined || remoteUrlOf(output) !== undefined;
  const enabled: Record<OutputAction, boolean> = {
    open: reachable,
    save: reachable,
    openInFolder: output.path !== undefined,
    delete: true,
  };

  const run = (action: OutputAction) => {
    onClose();
    OUTPUT_ACTIONS[action](output).catch((error: unknown) => {
      const log = `[Outputs] ${OUTPUT_ACTION_LABELS[action]} failed`;
      // A failed reveal says in its own words why nothing opened.
      if (action === "openInFolder") return reportFailure(log, error);
      console.error(log, error);
      setStatusLine(statusText("outputs.errors.actionFailed", { action: statusText(`outputs.context.${action}`) }));
    });
  };

  return createPortal(
    <div ref={menu} className="project-context-menu output-context-menu" role="menu" style={place} onContextMenu={(event) => event.preventDefault()}>
      {ENTRIES.filter((entry) => entry.action !== "delete" || allowDelete).map(({ action, icon: Icon, key }) => (
        <button
          key={action}
          type="button"
          role="menuitem"
          className={action === "delete" ? "danger" : undefined}
          disabled={!enabled[action]}
          onClick={() => run(action)}
        >
          <Icon size={14} aria-hidden="true" />
          <span>{t(`outputs.context.${key}`)}</span>
        </button>
      ))}
    </div>,
    document.body,
  );
}
