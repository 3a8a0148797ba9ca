// The figures part of the user page: the daily generation section with its
// source switch and stat cards, and the activity section with the heat map.

import { useMemo } from "react";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { ActivityHeatmap } from "./ActivityHeatmap";
import { useDeviceStatsInputs, type DeviceStatsSources } from "./deviceSources";
import { localGenerationStats, type GenerationStats } from "./generationStats";
import { StatCards } from "./StatCards";
import { StatsSourceToggle } from "./StatsSourceToggle";
import type { GenerationStatsSource } from "./useGenerationStatsSource";
import "../theme/theme.css";
import "./statistics.css";

export interface UserStatisticsProps {
  source: GenerationStatsSource;
  deviceSources: DeviceStatsSources;
}

export function UserStatistics({ source, deviceSources }: UserStatisticsProps) {
  const { t } = useSettingsTranslation();
  const { outputs, entries } = useDeviceStatsInputs(deviceSources);
  const deviceStats = useMemo(() => localGenerationStats(outputs, entries), [outputs, entries]);
  const { statsSource, setStatsSource, serverStats, accountUnavailable } = source;
  // "Account" shows this device's count until the service's figures arrive, and when it gave none.
  const shown: GenerationStats = statsSource === "server" && serverStats !== null ? serverStats : deviceStats;

  return (
    <>
      <section className="settings-section">
        <div className="settings-section-title">
          <strong>{t("user.dailyGeneration")}</strong>
          <div className="settings-section-actions">
            <span className="settings-generated-count">
              {t("user.generatedThisPeriod", { count: shown.total.toLocaleString() })}
            </span>
            <StatsSourceToggle value={statsSource} onChange={setStatsSource} accountUnavailable={accountUnavailable} />
          </div>
        </div>
        <StatCards stats={shown} />
      </section>
      <section className="settings-section">
        <div className="settings-section-title">
          <strong>{t("user.generationActivity")}</strong>
          <span>{t("user.outputCount")}</span>
        </div>
        <ActivityHeatmap cells={shown.activityCells} />
      </section>
    </>
  );
}
