// The area while a node runs and after its run failed.

import { AlertTriangle, LoaderCircle } from "lucide-react";

import type { NodeRun } from "../../generation";
import { useSettingsTranslation } from "../../i18n";

export function RunningPreview({ run, ticking }: { run: NodeRun; ticking: boolean }) {
  void run;
  void ticking;
  return <LoaderCircle size={24} className="graph-node-preview-busy" aria-hidden="true" />;
}

export function FailedPreview({ run, onSync }: { run: NodeRun; onSync?: () => void }) {
  const { t } = useSettingsTranslation();
  void onSync;
  const text = run.error?.trim() || t("workflowCanvas.preview.fallback");
  return (
    <>
      <AlertTriangle size={22} aria-hidden="true" />
      <strong>{t("workflowCanvas.preview.failed")}</strong>
      <span title={text}>{text}</span>
    </>
  );
}
