import { Minus, Plus } from "lucide-react";

import "../theme/theme.css";
import "./chrome.css";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { LiveList } from "../app/liveList";
import { statusLineText, type StatusMessage } from "../app/statusLineStore";
import type { RunLogEntry } from "../app/studioServices";
import { useRunningTaskCount } from "./runningTasks";
import { formatUiScale, MAX_UI_SCALE, MIN_UI_SCALE } from "./uiScale";

export type ServiceStateName = "connecting" | "offline" | "busy" | "available";

export interface StatusBarService {
  state: ServiceStateName;
  detail: string;
}

export interface StatusBarProps {
  /** Drawn in the current language, so a language switch redraws it. */
  message: StatusMessage;
  service: StatusBarService;
  /** The run log; its queued and processing runs are counted. */
  runLog: LiveList<RunLogEntry>;
  uiScale: number;
  onDecreaseUiScale: () => void;
  onIncreaseUiScale: () => void;
}

export function StatusBar({ message, service, runLog, uiScale, onDecreaseUiScale, onIncreaseUiScale }: StatusBarProps) {
  const { t } = useSettingsTranslation();
  const runningTasks = useRunningTaskCount(runLog);
  const shownMessage = statusLineText(message, t);
  const decrease = t("statusBar.scale.decrease");
  const increase = t("statusBar.scale.increase");

  return (
    <footer className="status-bar" aria-label={t("statusBar.aria.status")}>
      <span className="status-message" title={shownMessage}>
        {shownMessage}
      </span>
      {runningTasks > 0 ? (
        <span className="status-item status-tasks">{t("statusBar.tasksRunning", { count: runningTasks })}</span>
      ) : null}
      <span className={`status-item status-service ${service.state}`} title={service.detail}>
        <span className="status-service-dot" aria-hidden="true" />
        <span>{t(`statusBar.service.${service.state}`)}</span>
      </span>
      <div className="status-item status-scale-control" role="group" aria-label={t("statusBar.aria.scale")}>
        <button
          type="button"
          className="status-scale-button"
          aria-label={decrease}
          title={decrease}
          disabled={uiScale <= MIN_UI_SCALE}
          onClick={onDecreaseUiScale}
        >
          <Minus size={11} strokeWidth={2.25} aria-hidden="true" />
        </button>
        <strong className="status-scale-value" title={t("statusBar.scale.title")}>
          {formatUiScale(uiScale)}
        </strong>
        <button
          type="button"
          className="status-scale-button"
          aria-label={increase}
          title={increase}
          disabled={uiScale >= MAX_UI_SCALE}
          onClick={onIncreaseUiScale}
        >
          <Plus size={11} strokeWidth={2.25} aria-hidden="true" />
        </button>
      </div>
    </footer>
  );
}
