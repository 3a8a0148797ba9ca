// The row above the lanes: split, group, the main-track magnet and the zoom.

import { useSettingsTranslation } from "../../i18n";
import { useSettingsStore } from "../../shell";
import { useTimelineStore } from "../timelineStore";
import { ZOOM_IN_STEP, ZOOM_OUT_STEP, zoomPercent } from "./axis";
import { groupActionFor, runGroupAction, splitAtPlayhead } from "./commands";

export interface TimelineToolbarProps {
  zoom: number;
  maximum: number;
  onZoom(factor: number): void;
}

export function TimelineToolbar({ zoom, maximum, onZoom }: TimelineToolbarProps) {
  const { t } = useSettingsTranslation();
  const selectedIds = useTimelineStore((state) => state.selectedClipIds);
  const settleTimeline = useTimelineStore((state) => state.settleTimeline);
  const magnet = useSettingsStore((state) => state.mainTrackMagnet);
  const setToggle = useSettingsStore((state) => state.setAppearanceToggle);
  const group = groupActionFor(selectedIds);
  return (
    <div className="timeline-toolbar">
      <button type="button" className="timeline-tool" onClick={splitAtPlayhead}>
        {t("timeline.actions.splitAtPlayhead")}
      </button>
      <button
        type="button"
        className="timeline-tool"
        disabled={group === null}
        title={group === "ungroup" ? "Ctrl+Shift+G" : "Ctrl+G"}
        onClick={() => runGroupAction(group ?? "group")}
      >
        {t(group === "ungroup" ? "timeline.actions.ungroup" : "timeline.actions.group")}
      </button>
      <button
        type="button"
        className="timeline-tool"
        aria-pressed={magnet}
        title={t("timeline.actions.mainTrackMagnetHint")}
        onClick={() => {
          const next = !magnet;
          setToggle("mainTrackMagnet", next);
          if (next) settleTimeline();
        }}
      >
        {t("timeline.actions.mainTrackMagnet")}
      </button>
      <div className="timeline-zoom">
        <button type="button" className="timeline-tool" aria-label={t("timeline.actions.zoomOut")} disabled={zoom <= 1} onClick={() => onZoom(ZOOM_OUT_STEP)}>
          −
        </button>
        <span className="timeline-zoom-value" title={t("timeline.actions.zoom")}>
          {zoomPercent(zoom)}
        </span>
        <button type="button" className="timeline-tool" aria-label={t("timeline.actions.zoomIn")} disabled={zoom >= maximum} onClick={() => onZoom(ZOOM_IN_STEP)}>
          +
        </button>
      </div>
    </div>
  );
}
