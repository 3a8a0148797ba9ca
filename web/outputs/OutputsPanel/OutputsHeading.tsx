// The gallery's title row: the view's refresh or remote-copy buttons and the
// sort toggle.

import { ArrowDownWideNarrow, ArrowUpNarrowWide, RefreshCw, Wrench } from "lucide-react";

import { useSettingsTranslation } from "../../i18n";
import type { OutputsView, SortOrder } from "./shownOutputs";

export type RemoteAction = "checking" | "repairing" | null;

export interface OutputsHeadingProps {
  view: OutputsView;
  sort: SortOrder;
  onToggleSort(): void;
  cloudLoading: boolean;
  onReloadCloud(): void;
  localRunning: boolean;
  onRescanLocal(): void;
  remoteAction: RemoteAction;
  workflowCount: number;
  repairCount: number;
  onCheck(): void;
  onRepair(): void;
}

export function OutputsHeading(props: OutputsHeadingProps) {
  const { t } = useSettingsTranslation();
  const { view, sort } = props;
  return (
    <header className="outputs-heading">
      <h2 className="outputs-title">{t("outputs.title")}</h2>
      <div className="outputs-heading-actions">
        {view === "cloud" ? (
          <RefreshButton busy={props.cloudLoading} label={t("outputs.actions.refreshCloudAssets")} onClick={props.onReloadCloud} />
        ) : null}
        {view === "local" ? (
          <RefreshButton busy={props.localRunning} label={t("outputs.actions.refreshLocalOutputs")} onClick={props.onRescanLocal} />
        ) : null}
        {view === "workflow" ? <RemoteButtons {...props} /> : null}
        <button
          type="button"
          className="outputs-heading-button"
          aria-label={sort === "newest" ? t("outputs.sort.newestAria") : t("outputs.sort.oldestAria")}
          title={sort === "newest" ? t("outputs.sort.newestTitle") : t("outputs.sort.oldestTitle")}
          onClick={props.onToggleSort}
        >
          {sort === "newest" ? <ArrowDownWideNarrow size={13} aria-hidden="true" /> : <ArrowUpNarrowWide size={13} aria-hidden="true" />}
          <span>{sort === "newest" ? t("outputs.sort.newest") : t("outputs.sort.oldest")}</span>
        </button>
      </div>
    </header>
  );
}

function RemoteButtons({ remoteAction, workflowCount, repairCount, onCheck, onRepair }: OutputsHeadingProps) {
  const { t } = useSettingsTranslation();
  return (
    <>
      <button
        type="button"
        className="outputs-heading-button"
        aria-label={t("outputs.actions.checkRemoteAssets")}
        title={t("outputs.actions.checkRemoteAssetsTitle")}
        disabled={remoteAction !== null || workflowCount === 0}
        onClick={onCheck}
      >
        <RefreshCw size={13} aria-hidden="true" className={remoteAction === "checking" ? "spinning" : undefined} />
        <span>{remoteAction === "checking" ? t("outputs.actions.checking") : t("outputs.actions.check")}</span>
      </button>
      <button
        type="button"
        className="outputs-heading-button"
        aria-label={t("outputs.actions.repairRemoteAssets")}
        title={repairCount > 0 ? t("outputs.actions.repairCount", { count: repairCount }) : t("outputs.actions.noRepair")}
        disabled={remoteAction !== null || repairCount === 0}
        onClick={onRepair}
      >
        <Wrench size={13} aria-hidden="true" />
        <span>{remoteAction === "repairing" ? t("outputs.actions.repairing") : t("outputs.actions.repair")}</span>
      </button>
    </>
  );
}

function RefreshButton({ busy, label, onClick }: { busy: boolean; label: string; onClick: () => void }) {
  const { t } = useSettingsTranslation();
  return (
    <button type="button" className="outputs-heading-button" aria-label={label} title={label} disabled={busy} onClick={onClick}>
      <RefreshCw size={13} aria-hidden="true" className={busy ? "spinning" : undefined} />
      <span>{busy ? t("outputs.actions.refreshing") : t("outputs.actions.refresh")}</span>
    </button>
  );
}
