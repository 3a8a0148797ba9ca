// The export dialog's first step: the timeline's format, the folder the
// file goes to, the last render's notice, and the button that starts it.

import { useSettingsTranslation, type TextKey } from "../../i18n";
import { DIALOG_FRAME_CLASSES as FRAME, useSettingsStore } from "../../shell";
import { useTimelineStore } from "../timelineStore";
import { EXPORT_RESOLUTIONS, exportPixelSize, exportResolutionOf, resolutionLabel } from "./exportFormat";
import { chooseExportFolder } from "./exportRun";

export interface ExportSetupStepProps {
  notice?: TextKey;
  onCancel(): void;
  onExport(): void;
}

export function ExportSetupStep({ notice, onCancel, onExport }: ExportSetupStepProps) {
  const { t } = useSettingsTranslation();
  return (
    <>
      <dl>
        <ExportFormatRows />
        <ExportFolderRow />
      </dl>
      {notice ? (
        <p className={FRAME.notice} role="status">
          {t(notice)}
        </p>
      ) : null}
      <footer>
        <button type="button" onClick={onCancel}>
          {t("timeline.export.cancel")}
        </button>
        <button type="button" className={FRAME.primary} onClick={onExport}>
          {t("timeline.actions.export")}
        </button>
      </footer>
    </>
  );
}

function ExportFormatRows() {
  const { t } = useSettingsTranslation();
  const aspectRatio = useTimelineStore((state) => state.timeline.aspectRatio);
  const resolution = useTimelineStore((state) => state.timeline.resolution);
  const choice = exportResolutionOf(resolution);
  const size = exportPixelSize(choice, aspectRatio);
  return (
    <>
      <dt>{t("timeline.export.aspectRatio")}</dt>
      <dd>
        <strong>{aspectRatio}</strong>
        <small>{t("timeline.export.aspectRatioHint")}</small>
      </dd>
      <dt>
        <label htmlFor="timeline-export-resolution">{t("timeline.actions.exportResolution")}</label>
      </dt>
      <dd>
        <select
          id="timeline-export-resolution"
          value={choice}
          onChange={(event) => useTimelineStore.getState().setFormat({ resolution: event.target.value })}
        >
          {EXPORT_RESOLUTIONS.map((preset) => (
            <option key={preset} value={preset}>
              {resolutionLabel(preset)}
            </option>
          ))}
        </select>
        <small className="timeline-export-size">{`${size.width} \u00d7 ${size.height}`}</small>
      </dd>
    </>
  );
}

function ExportFolderRow() {
  const { t } = useSettingsTranslation();
  const exportFolder = useSettingsStore((state) => state.exportFolder);
  return (
    <>
      <dt>{t("timeline.export.saveTo")}</dt>
      <dd className={FRAME.folder}>
        {exportFolder ? <code title={exportFolder}>{exportFolder}</code> : <span>{t("timeline.export.besideWorkflow")}</span>}
        <button type="button" onClick={() => void chooseExportFolder(t("timeline.export.chooseFolder"), exportFolder)}>
          {t("timeline.export.chooseFolder")}
        </button>
        {exportFolder ? (
          <button type="button" onClick={() => useSettingsStore.getState().setExportFolder("")}>
            {t("timeline.export.useDefaultFolder")}
          </button>
        ) : null}
      </dd>
    </>
  );
}
