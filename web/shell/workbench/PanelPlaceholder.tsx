import {
  Activity,
  Clapperboard,
  FolderTree,
  GalleryVerticalEnd,
  History,
  Images,
  LibraryBig,
  ListChecks,
  ScrollText,
  SlidersHorizontal,
  Workflow,
  type LucideIcon,
} from "lucide-react";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { WorkspacePanel } from "../app/WorkspacePanel";
import { usePanelChrome } from "./PanelChromeContext";
import { panelTitleKey, type PanelId } from "./panels";

const PANEL_ICONS: Readonly<Record<PanelId, LucideIcon>> = {
  projects: FolderTree,
  outputs: Images,
  nodeLibrary: LibraryBig,
  workflow: Workflow,
  preview: Clapperboard,
  inspector: SlidersHorizontal,
  versions: History,
  timeline: GalleryVerticalEnd,
  queue: ListChecks,
  logs: ScrollText,
};

/** What a panel shows until the subsystem that owns it plugs its own view in. */
export function PanelPlaceholder({ panel }: { panel: PanelId }) {
  const { t } = useSettingsTranslation();
  const chrome = usePanelChrome();
  const Icon = PANEL_ICONS[panel] ?? Activity;
  const draggable = chrome.onDragStart !== undefined;
  return (
    <WorkspacePanel className={`panel-placeholder panel-placeholder-${panel}`} data-panel={panel}>
      <header className="panel-placeholder-heading">
        <h2
          className={draggable ? "panel-placeholder-title panel-placeholder-handle" : "panel-placeholder-title"}
          draggable={draggable}
          title={chrome.dragHint}
          onDragStart={chrome.onDragStart}
        >
          {t(panelTitleKey(panel))}
        </h2>
        {chrome.menu}
      </header>
      <div className="panel-placeholder-body" aria-hidden="true">
        <Icon size={28} strokeWidth={1.25} />
      </div>
    </WorkspacePanel>
  );
}
