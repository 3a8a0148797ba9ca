import { useEffect, useMemo, useState } from "react";

import { runPresentation, taskStatusLabels } from "../../generation";
import { useSettingsTranslation } from "../../i18n";
import { runElapsedMs, type NodeRun, type RunStatus } from "../../model";
import { useTickingNow } from "../../shell";
import { InfoRow } from "./InfoRow";

const TICK_MS = 1000;
const ACTIVE: ReadonlySet<RunStatus> = new Set(["queued", "processing", "failed", "cancelled"]);

/** Whether the elapsed time still grows: started, not finished, and waiting or working. */
const isTicking = (run: NodeRun | undefined): boolean =>
  run?.startedAt !== undefined &&
  run.finishedAt === undefined &&
  (run.status === "queued" || run.status === "processing");

export interface NodeSummaryProps {
  nodeId: string;
  run: NodeRun | undefined;
  executorKind: string;
  /** The price without the estimate wording; empty when unknown. */
  price: string;
}

export function NodeSummary({ nodeId, run, executorKind, price }: NodeSummaryProps) {
  const { t } = useSettingsTranslation();
  const labels = useMemo(() => taskStatusLabels(t), [t]);
  const now = useTickingNow(isTicking(run), TICK_MS, `${nodeId}|${run?.taskId ?? ""}`);
  const shown = executorKind !== "none" || run?.taskId !== undefined || (run !== undefined && ACTIVE.has(run.status));
  if (!shown) return null;

  const presentation = runPresentation(run, labels, now);
  const { progressLabel, queueDetail, stage } = presentation;
  const status =
    progressLabel !== undefined && stage !== "completed" && stage !== "queued"
      ? `${presentation.label} ${progressLabel}`
      : presentation.label;
  const elapsed = run?.taskId === undefined ? undefined : runElapsedMs(run, now);

  return (
    <dl className="inspector-rows inspector-summary">
      <InfoRow label={t("inspector.fields.status")} value={status} />
      {price !== "" && <InfoRow label={t("inspector.fields.estimatedPrice")} value={price} />}
      {elapsed !== undefined && (
        <InfoRow
          label={t("inspector.fields.generationTime")}
          rowTitle={t("inspector.hints.generationTime")}
          value={elapsed === null ? "—" : t("inspector.labels.elapsedSeconds", { seconds: (elapsed / 1000).toFixed(1) })}
        />
      )}
      {progressLabel !== undefined && <InfoRow label={t("inspector.fields.progress")} value={progressLabel} />}
      {queueDetail !== undefined && <InfoRow label={t("inspector.fields.queue")} value={queueDetail} />}
    </dl>
  );
}
