// The last 364 days, one cell a day, seven rows filled column by column: the
// oldest day at the top left, today at the bottom right.

import { memo } from "react";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { ActivityCell } from "./generationStats";

export const ActivityHeatmap = memo(function ActivityHeatmap({ cells }: { cells: readonly ActivityCell[] }) {
  const { t } = useSettingsTranslation();
  return (
    <div className="settings-heatmap" role="group" aria-label={t("user.heatmapLabel")}>
      {cells.map((cell) => {
        const text = t("user.activityDay", { day: cell.label, count: cell.count });
        return (
          <span
            key={cell.key}
            className="settings-heat-cell"
            data-level={cell.level}
            data-day={cell.key}
            role="img"
            title={text}
            aria-label={text}
          />
        );
      })}
    </div>
  );
});
