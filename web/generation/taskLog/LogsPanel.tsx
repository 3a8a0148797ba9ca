// The Logs panel: a fixed sample of log lines, marked as one, the place where
// the studio's own log will show. Nothing writes to it yet.

import { useSettingsTranslation } from "../../i18n";
import { SampleNotice, WorkspacePanel } from "../../shell";
import "./logsPanel.css";

const LINES = [
  { time: "14:22:10", key: "logs.entries.presetLoaded" },
  { time: "14:22:11", key: "logs.entries.graphHydrated" },
  { time: "14:22:12", key: "logs.entries.backendWaiting" },
] as const;

export function LogsPanel() {
  const { t } = useSettingsTranslation();
  return (
    <WorkspacePanel className="logs-panel">
      <SampleNotice>{t("logs.sample")}</SampleNotice>
      <div className="log-list">
        {LINES.map(({ time, key }) => (
          <p key={key}>{`[${time}] ${t(key)}`}</p>
        ))}
      </div>
    </WorkspacePanel>
  );
}
