// The Timeline panel. This part draws its header (name, playhead timecode,
// frame count and rate, the panel chrome) and runs the export; the lanes of
// the editor live below it in the same panel (TimelineLanes).

import { useEffect, useState } from "react";

import { ensureFfmpegReady, refreshFfmpegStatus } from "../../ffmpeg";
import { useSettingsTranslation } from "../../i18n";
import { WorkspacePanel, usePanelChrome, useSettingsStore } from "../../shell";
import { revealExport } from "../export/exportRun";
import { TimelineExportDialog, exportedText, type ExportedFile } from "../export/TimelineExportDialog";
import { formatTimecode, normalizeFps } from "../model";
import { useTimelineStore } from "../timelineStore";
import { TimelineLanes } from "./TimelineLanes";
import "./timelineEditor.css";
import "./timelineLanes.css";

function TimelineHeaderTime() {
  const fps = useTimelineStore((state) => normalizeFps(state.timeline.fps));
  const playhead = useTimelineStore((state) => state.timeline.playheadFrame ?? 0);
  const total = useTimelineStore((state) => state.timeline.durationFrames ?? 0);
  return (
    <div className="timeline-time">
      <span className="timeline-timecode" title="F">
        {formatTimecode(playhead, fps)}
      </span>
      <span className="timeline-frames">{`${String(playhead).padStart(4, "0")} / ${total}`}</span>
      <span className="timeline-fps">{`${fps} fps`}</span>
    </div>
  );
}

export function TimelineEditor() {
  const { t } = useSettingsTranslation();
  const chrome = usePanelChrome();
  const name = useTimelineStore((state) => state.timeline.name);
  const [exportOpen, setExportOpen] = useState(false);
  const [checking, setChecking] = useState(false);
  const [exported, setExported] = useState<ExportedFile | null>(null);
  const draggable = chrome.onDragStart !== undefined;
  const waveforms = useSettingsStore((state) => state.timelineWaveforms);

  useEffect(() => {
    refreshFfmpegStatus().catch((error: unknown) => console.error("[Timeline] FFmpeg status failed", error));
  }, []);

  const openExport = async () => {
    setChecking(true);
    try {
      if (await ensureFfmpegReady()) setExportOpen(true);
    } finally {
      setChecking(false);
    }
  };

  const closeExport = (result?: ExportedFile) => {
    setExportOpen(false);
    if (result) setExported(result);
  };

  return (
    <WorkspacePanel className={waveforms ? "timeline-dock" : "timeline-dock hide-waveforms"} data-panel="timeline">
      <header className="timeline-header">
        <h2
          className={draggable ? "timeline-title timeline-title-handle" : "timeline-title"}
          draggable={draggable}
          title={chrome.dragHint}
          onDragStart={chrome.onDragStart}
        >
          {name || t("workspace.panels.timeline")}
        </h2>
        <TimelineHeaderTime />
        <div className="timeline-header-actions">
          {exported ? (
            <button
              type="button"
              className={`timeline-export-result ${exported.skipped > 0 ? "tone-info" : "tone-success"}`}
              title={exported.path}
              onClick={() => revealExport(exported.path)}
            >
              {exportedText(t, exported)}
            </button>
          ) : null}
          <button
            type="button"
            className="timeline-header-button timeline-export-button"
            disabled={checking || exportOpen}
            onClick={() => void openExport()}
          >
            {t("timeline.actions.export")}
          </button>
          {chrome.menu}
        </div>
      </header>
      <TimelineLanes />
      {exportOpen ? <TimelineExportDialog onClose={closeExport} /> : null}
    </WorkspacePanel>
  );
}
