// The two-way switch between the account's figures and this device's count.

import type { TextKey } from "../../i18n";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { StatsSource } from "./useGenerationStatsSource";

export interface StatsSourceToggleProps {
  value: StatsSource;
  onChange(source: StatsSource): void;
  accountUnavailable: boolean;
}

export function StatsSourceToggle({ value, onChange, accountUnavailable }: StatsSourceToggleProps) {
  const { t } = useSettingsTranslation();
  const button = (source: StatsSource, labelKey: TextKey, disabled: boolean) => (
    <button
      type="button"
      className={value === source ? "settings-source-button active" : "settings-source-button"}
      aria-pressed={value === source}
      disabled={disabled}
      onClick={() => onChange(source)}
    >
      {t(labelKey)}
    </button>
  );
  return (
    <div className="settings-source-toggle" role="group" aria-label={t("user.statsSourceLabel")}>
      {button("server", "user.sources.server", accountUnavailable)}
      {button("local", "user.sources.local", false)}
    </div>
  );
}
