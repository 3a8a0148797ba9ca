// Under the title: the three view tabs, the view's note line and the kind
// filters.

import { Cloud, FolderOpen, HardDrive, type LucideIcon } from "lucide-react";

import { workflowOutputsFolder } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { useActiveWorkflowPath } from "../../model";
import type { KindFilter, OutputsView } from "./shownOutputs";

const VIEWS: readonly { id: OutputsView; icon: LucideIcon }[] = [
  { id: "workflow", icon: FolderOpen },
  { id: "local", icon: HardDrive },
  { id: "cloud", icon: Cloud },
];

const FILTERS: readonly { id: KindFilter; key: "all" | "images" | "video" | "audio" | "text" }[] = [
  { id: "all", key: "all" },
  { id: "image", key: "images" },
  { id: "video", key: "video" },
  { id: "audio", key: "audio" },
  { id: "text", key: "text" },
];

export interface OutputsViewBarProps {
  view: OutputsView;
  onView(view: OutputsView): void;
  filter: KindFilter;
  onFilter(filter: KindFilter): void;
  keptDays: number | null;
}

export function OutputsViewBar({ view, onView, filter, onFilter, keptDays }: OutputsViewBarProps) {
  const { t } = useSettingsTranslation();
  return (
    <>
      <div className="outputs-views" role="tablist">
        {VIEWS.map(({ id, icon: Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={view === id}
            className={view === id ? "outputs-view active" : "outputs-view"}
            onClick={() => onView(id)}
          >
            <Icon size={13} aria-hidden="true" />
            <span>{t(`outputs.views.${id}`)}</span>
          </button>
        ))}
      </div>
      <ViewNote view={view} keptDays={keptDays} />
      <div className="outputs-filters" role="group">
        {FILTERS.map(({ id, key }) => (
          <button
            key={id}
            type="button"
            aria-pressed={filter === id}
            className={filter === id ? "outputs-filter active" : "outputs-filter"}
            onClick={() => onFilter(id)}
          >
            {t(`outputs.filters.${key}`)}
          </button>
        ))}
      </div>
    </>
  );
}

function ViewNote({ view, keptDays }: { view: OutputsView; keptDays: number | null }) {
  const { t } = useSettingsTranslation();
  const activePath = useActiveWorkflowPath();
  if (view === "workflow") {
    const folder = activePath === null ? undefined : workflowOutputsFolder(activePath);
    const text = folder ?? t("outputs.states.noOutputDirectory");
    return (
      <p className="outputs-note" title={text}>
        {text}
      </p>
    );
  }
  if (view === "local") return <p className="outputs-note">{t("outputs.states.localEverywhere")}</p>;
  return keptDays === null ? (
    <p className="outputs-note" />
  ) : (
    <p className="outputs-note notice" role="note">
      {t("outputs.states.cloudRetention", { count: keptDays })}
    </p>
  );
}
