// One card per media kind: all-time count and today's count.

import { Clapperboard, Image, Music, Type, type LucideIcon } from "lucide-react";
import { useMemo } from "react";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { GenerationKind, GenerationStats } from "./generationStats";

export interface StatKind {
  key: "images" | "videos" | "audio" | "text";
  kind: GenerationKind;
  icon: LucideIcon;
}

export const STAT_KINDS: readonly StatKind[] = [
  { key: "images", kind: "image", icon: Image },
  { key: "videos", kind: "video", icon: Clapperboard },
  { key: "audio", kind: "audio", icon: Music },
  { key: "text", kind: "text", icon: Type },
];

export function StatCards({ stats }: { stats: GenerationStats }) {
  const { t } = useSettingsTranslation();
  const cards = useMemo(
    () =>
      STAT_KINDS.map(({ key, kind, icon: Icon }) => (
        <div key={key} className="settings-stat-card" data-kind={kind}>
          <div className="settings-stat-card-head">
            <Icon size={16} aria-hidden="true" />
            <span className="settings-stat-card-label">{t(`user.stats.${key}.label`)}</span>
          </div>
          <strong className="settings-stat-card-value">{stats.totals[kind].toLocaleString()}</strong>
          <span className="settings-stat-card-detail">{t(`user.stats.${key}.detail`, { count: stats.today[kind] })}</span>
        </div>
      )),
    // `t` is a new function after a language switch, so the cards follow it.
    [stats, t],
  );
  return <div className="settings-stat-grid">{cards}</div>;
}
