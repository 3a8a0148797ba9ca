// The modal dialog that renders the active workflow's timeline to an MP4
// file: the resolution and folder are chosen, the render runs with progress
// and can be cancelled, and the written file is reported.

import { useSettingsTranslation } from "../../i18n";
import { DIALOG_FRAME_CLASSES as FRAME, DialogFrame, DialogProgress, progressPercent } from "../../shell";
import { ExportSetupStep } from "./ExportSetupStep";
import { revealExport } from "./exportRun";
import { exportedText, type ExportedFile } from "./exportSteps";
import { useTimelineExport } from "./useTimelineExport";

export { exportedText, type ExportedFile, type ExportStep } from "./exportSteps";

export interface TimelineExportDialogProps {
  /** Called with the exported file when closed from the done step, else with nothing. */
  onClose(result?: ExportedFile): void;
}

export function TimelineExportDialog({ onClose }: TimelineExportDialogProps) {
  const { t } = useSettingsTranslation();
  const { state, sectionRef, close, runExport, cancelExport } = useTimelineExport(onClose);
  let body;
  if (state.step === "running") {
    body = (
      <DialogProgress
        text={t("timeline.export.progress", { percent: progressPercent(state.fraction) })}
        fraction={state.fraction}
        stopLabel={t(state.stopping ? "timeline.export.stopping" : "timeline.export.stop")}
        stopping={state.stopping}
        onStop={cancelExport}
      />
    );
  } else if (state.step === "done") {
    body = <ExportDoneStep exported={state.exported} onDone={close} />;
  } else {
    body = <ExportSetupStep notice={state.notice} onCancel={close} onExport={runExport} />;
  }
  return (
    <DialogFrame dialogRef={sectionRef} className="timeline-export" title={t("timeline.export.title")} step={state.step}>
      {body}
    </DialogFrame>
  );
}

function ExportDoneStep({ exported, onDone }: { exported: ExportedFile; onDone(): void }) {
  const { t } = useSettingsTranslation();
  return (
    <>
      <p role="status">{exportedText(t, exported)}</p>
      <code title={exported.path}>{exported.path}</code>
      <footer>
        <button type="button" onClick={() => revealExport(exported.path)}>
          {t("timeline.context.showInFolder")}
        </button>
        <button type="button" className={FRAME.primary} onClick={onDone}>
          {t("timeline.export.done")}
        </button>
      </footer>
    </>
  );
}
