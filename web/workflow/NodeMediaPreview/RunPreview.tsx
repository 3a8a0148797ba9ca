// The area while a node runs (its progress ring, stage and place in the
// queue) and after its run failed (what went wrong, and a way to pick the
// remote task up again).

import { AlertTriangle, ListOrdered, LoaderCircle, RefreshCw } from "lucide-react";
import { useMemo } from "react";

import { downloadPercent, runFailureNotice, runPresentation, taskStatusLabels, type TaskStatusLabels } from "../../generation";
import { useSettingsTranslation, type Translate } from "../../i18n";
import { clientRunProgress, type NodeRun } from "../../model";
import { useTickingNow } from "../../shell";
import { isDownloading } from "./previewModel";

export const RING_TICK_MS = 250;
const RING_RADIUS = 34;
const RING_LENGTH = 2 * Math.PI * RING_RADIUS;

function useTaskStatusLabels(): { t: Translate; labels: TaskStatusLabels } {
  const { t } = useSettingsTranslation();
  const labels = useMemo(() => taskStatusLabels(t), [t]);
  return { t, labels };
}

function ProgressRing({ value, download, label }: { value: number; download: number | null | undefined; label: string }) {
  return (
    <svg
      className="graph-node-ring"
      viewBox="0 0 80 80"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
    >
      <circle className="graph-node-ring-track" cx={40} cy={40} r={RING_RADIUS} />
      <circle
        className="graph-node-ring-value"
        cx={40}
        cy={40}
        r={RING_RADIUS}
        strokeDasharray={RING_LENGTH}
        strokeDashoffset={RING_LENGTH * (1 - value / 100)}
        transform="rotate(-90 40 40)"
      />
      {download !== undefined ? (
        <circle
          className={`graph-node-ring-download${download === null ? " indeterminate" : ""}`}
          cx={40}
          cy={40}
          r={RING_RADIUS}
          pathLength={100}
          strokeDasharray={download === null ? "22 78" : "100"}
          strokeDashoffset={download === null ? undefined : 100 - download}
          transform="rotate(-90 40 40)"
        />
      ) : null}
      <text x={40} y={40}>{`${value}%`}</text>
    </svg>
  );
}

/** `ticking`: the area is on screen and not zoomed out, so a moving ring is worth redrawing. */
export function RunningPreview({ run, ticking }: { run: NodeRun; ticking: boolean }) {
  const { t, labels } = useTaskStatusLabels();
  const downloading = isDownloading(run);
  const now = Date.now();
  const presentation = runPresentation(run, labels, now);
  const showRing = downloading || presentation.progressLabel !== undefined;
  // Only the redraw is wanted: whether the ring shows is known before its clock can be read.
  useTickingNow(showRing && ticking && !downloading, RING_TICK_MS);
  const percent = downloadPercent(run.download);
  const ringValue = downloading ? 100 : clientRunProgress(run, now);
  const received = run.download?.receivedBytes ?? 0;

  return (
    <>
      {showRing ? (
        <ProgressRing value={ringValue} download={downloading ? percent : undefined} label={t("workflowCanvas.preview.generationProgress")} />
      ) : presentation.stage === "queued" ? (
        <ListOrdered size={24} className="graph-node-preview-queue" aria-hidden="true" data-icon="queue" />
      ) : (
        <LoaderCircle size={24} className="graph-node-preview-busy" aria-hidden="true" data-icon="busy" />
      )}
      {downloading ? (
        <span
          className="graph-node-preview-caption"
          role="progressbar"
          aria-label={t("workflowCanvas.preview.downloadProgress")}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent ?? undefined}
        >
          {percent === null ? presentation.label : `${presentation.label} ${percent}%`}
        </span>
      ) : (
        <span className="graph-node-preview-caption">{presentation.stage === "queued" ? labels.queued : presentation.label}</span>
      )}
      {downloading && percent === null && received > 0 ? (
        <span className="graph-node-preview-detail">
          {t("workflowCanvas.preview.downloadedSize", { size: `${(received / 1024 / 1024).toFixed(1)} MB` })}
        </span>
      ) : null}
      {presentation.queueDetail !== undefined ? <span className="graph-node-preview-detail">{presentation.queueDetail}</span> : null}
    </>
  );
}

/** What a failed run tells: the notice's message, the error with its code, the remote status, or a plain sentence. */
export function failureTextOf(run: NodeRun, labels: TaskStatusLabels, t: Translate): string {
  const notice = runFailureNotice(run, labels);
  if (notice !== undefined) return notice.message;
  const error = run.error?.trim();
  if (error) return run.errorCode ? `${error} Code: ${run.errorCode}` : error;
  if (run.remoteStatus) return t("workflowCanvas.preview.taskStatus", { status: runPresentation(run, labels).label });
  return t("workflowCanvas.preview.fallback");
}

export function FailedPreview({ run, onSync }: { run: NodeRun; onSync?: () => void }) {
  const { t, labels } = useTaskStatusLabels();
  const notice = runFailureNotice(run, labels);
  const text = failureTextOf(run, labels, t);
  const content = (
    <>
      <AlertTriangle size={22} aria-hidden="true" />
      <strong>{notice?.title ?? t("workflowCanvas.preview.failed")}</strong>
      <span className="graph-node-preview-failure-text" title={text}>
        {text}
      </span>
      {notice === undefined && run.remoteTaskId && onSync !== undefined ? (
        <button
          type="button"
          className="graph-node-sync nodrag"
          title={t("workflowCanvas.preview.syncStatus")}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={onSync}
        >
          <RefreshCw size={11} aria-hidden="true" /> {t("workflowCanvas.preview.syncStatus")}
        </button>
      ) : null}
    </>
  );
  return notice === undefined ? (
    content
  ) : (
    <div className="graph-node-credit-notice" role="alert">
      {content}
    </div>
  );
}
