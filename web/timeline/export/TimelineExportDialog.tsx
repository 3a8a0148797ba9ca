// The modal dialog that renders the active workflow's timeline to an MP4
// file: the resolution and folder are chosen, the render runs with progress
// and can be cancelled, and the written file is reported.

import { useLayoutEffect, useRef, useState } from "react";

import { pickFolder, revealOutputFile } from "../../bridge";
import { useSettingsTranslation, type TextKey } from "../../i18n";
import { resolveActiveWorkflowPath } from "../../model";
import { notifyProjectOutputWritten } from "../../outputs";
import { DIALOG_FRAME_CLASSES as FRAME, DialogFrame, useModalDialog, useSettingsStore } from "../../shell";
import { timelineServices } from "../timelineServices";
import { useTimelineStore } from "../timelineStore";
import {
  EXPORT_FAILED,
  EXPORT_RESOLUTIONS,
  exportPixelSize,
  exportResolutionOf,
  knownExportNotice,
  resolutionLabel,
} from "./exportFormat";

export interface ExportedFile {
  name: string;
  path: string;
  /** Clips left out of the render because their media was not found. */
  skipped: number;
}

export type ExportStep =
  | { step: "setup"; notice?: TextKey }
  | { step: "running"; fraction: number; stopping: boolean }
  | { step: "done"; exported: ExportedFile };

export interface TimelineExportDialogProps {
  /** Called with the exported file when closed from the done step, else with nothing. */
  onClose(result?: ExportedFile): void;
}

/** The done step's sentence, also shown by the editor's header. */
export function exportedText(t: ReturnType<typeof useSettingsTranslation>["t"], exported: ExportedFile): string {
  return exported.skipped > 0
    ? t("timeline.render.renderedWithSkipped", { name: exported.name, count: exported.skipped })
    : t("timeline.render.rendered", { name: exported.name });
}

export function TimelineExportDialog({ onClose }: TimelineExportDialogProps) {
  const { t } = useSettingsTranslation();
  const aspectRatio = useTimelineStore((state) => state.timeline.aspectRatio);
  const resolution = useTimelineStore((state) => state.timeline.resolution);
  const exportFolder = useSettingsStore((state) => state.exportFolder);
  const [state, setState] = useState<ExportStep>({ step: "setup" });
  const sectionRef = useRef<HTMLElement>(null);
  const stateRef = useRef(state);
  stateRef.current = state;

  const close = () => {
    const current = stateRef.current;
    if (current.step === "running") return;
    onClose(current.step === "done" ? current.exported : undefined);
  };
  // Escape during a render does nothing: the render is stopped with its own button.
  useModalDialog(sectionRef, close);

  // In the commit that shows the step, so the focus is never a frame behind it.
  useLayoutEffect(() => {
    const dialog = sectionRef.current;
    const primary = dialog?.querySelector<HTMLButtonElement>(`button.${FRAME.primary}:not(:disabled)`);
    (primary ?? dialog)?.focus({ preventScroll: true });
  }, [state.step]);

  const choice = exportResolutionOf(resolution);
  const size = exportPixelSize(choice, aspectRatio);

  const runExport = async () => {
    setState({ step: "running", fraction: 0, stopping: false });
    const toSetup = (notice: TextKey) => setState({ step: "setup", notice });
    let workflowPath: string | null;
    try {
      workflowPath = await resolveActiveWorkflowPath();
    } catch (error) {
      console.error("[Timeline] Export failed", error);
      toSetup(EXPORT_FAILED);
      return;
    }
    if (!workflowPath) {
      toSetup("timeline.render.cancelled");
      return;
    }
    const folder = useSettingsStore.getState().exportFolder;
    const timeline = useTimelineStore.getState().exportTimeline();
    const onProgress = (fraction: number) => {
      if (!Number.isFinite(fraction)) return;
      const reported = Math.min(1, Math.max(0, fraction));
      setState((current) => (current.step === "running" && reported > current.fraction ? { ...current, fraction: reported } : current));
    };
    try {
      const result = await timelineServices.renderTimeline(timeline, workflowPath, folder || null, onProgress);
      // A file in the workflow's own exports folder belongs to its Files and Outputs panels.
      if (!folder) notifyProjectOutputWritten(result.output.path);
      setState({
        step: "done",
        exported: {
          name: result.output.name,
          path: result.output.path,
          skipped: result.skippedVisualClips + result.skippedAudioClips,
        },
      });
    } catch (error) {
      const notice = knownExportNotice(error);
      if (notice === undefined) console.error("[Timeline] Export failed", error);
      toSetup(notice ?? EXPORT_FAILED);
    }
  };

  const cancelExport = () => {
    setState((current) => (current.step === "running" ? { ...current, stopping: true } : current));
    // The render's own call ends the step when it settles.
    timelineServices.cancelRender().catch((error: unknown) => console.error("[Timeline] Export failed", error));
  };

  const chooseFolder = async () => {
    try {
      const picked = await pickFolder(t("timeline.export.chooseFolder"), exportFolder || null);
      if (picked) useSettingsStore.getState().setExportFolder(picked);
    } catch (error) {
      console.error("[Timeline] Choosing the export folder failed", error);
    }
  };

  const reveal = (path: string) => {
    revealOutputFile(path).catch((error: unknown) => console.error("[Timeline] Showing the export failed", error));
  };

  let body;
  if (state.step === "running") {
    const percent = Math.round(state.fraction * 100);
    body = (
      <>
        <p role="status">{t("timeline.export.progress", { percent })}</p>
        <div className={FRAME.bar} role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <span style={{ width: `${percent}%` }} />
        </div>
        <footer>
          <button type="button" disabled={state.stopping} onClick={cancelExport}>
            {t(state.stopping ? "timeline.export.stopping" : "timeline.export.stop")}
          </button>
        </footer>
      </>
    );
  } else if (state.step === "done") {
    const { exported } = state;
    body = (
      <>
        <p role="status">{exportedText(t, exported)}</p>
        <code title={exported.path}>{exported.path}</code>
        <footer>
          <button type="button" onClick={() => reveal(exported.path)}>
            {t("timeline.context.showInFolder")}
          </button>
          <button type="button" className={FRAME.primary} onClick={close}>
            {t("timeline.export.done")}
          </button>
        </footer>
      </>
    );
  } else {
    body = (
      <>
        <dl>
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
          <dt>{t("timeline.export.saveTo")}</dt>
          <dd className={FRAME.folder}>
            {exportFolder ? <code title={exportFolder}>{exportFolder}</code> : <span>{t("timeline.export.besideWorkflow")}</span>}
            <button type="button" onClick={() => void chooseFolder()}>
              {t("timeline.export.chooseFolder")}
            </button>
            {exportFolder ? (
              <button type="button" onClick={() => useSettingsStore.getState().setExportFolder("")}>
                {t("timeline.export.useDefaultFolder")}
              </button>
            ) : null}
          </dd>
        </dl>
        {state.notice ? (
          <p className={FRAME.notice} role="status">
            {t(state.notice)}
          </p>
        ) : null}
        <footer>
          <button type="button" onClick={close}>
            {t("timeline.export.cancel")}
          </button>
          <button type="button" className={FRAME.primary} onClick={() => void runExport()}>
            {t("timeline.actions.export")}
          </button>
        </footer>
      </>
    );
  }

  return (
    <DialogFrame dialogRef={sectionRef} className="timeline-export" title={t("timeline.export.title")} step={state.step}>
      {body}
    </DialogFrame>
  );
}
