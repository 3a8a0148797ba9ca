// Closing a workflow tab: a tab whose work no document holds asks first
// whether to save it, lose it or keep the tab open.

import { useCallback, type ReactNode } from "react";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { useOpenWorkflowsStore } from "./openWorkflowsStore";
import { useQuestion } from "./QuestionDialog";
import { errorText, setStatusLine } from "./statusLineStore";
import type { WorkflowService } from "./studioServices";

type CloseAnswer = "save" | "discard" | "cancel";

export interface WorkflowTabClose {
  closeWorkflowTab(workflowId: string): void;
  /** The question while one is open. */
  dialog: ReactNode;
}

export function useWorkflowTabClose(workflow: WorkflowService | null): WorkflowTabClose {
  const { t } = useSettingsTranslation();
  const { ask, dialog } = useQuestion<CloseAnswer>();

  const close = useCallback(
    async (service: WorkflowService, id: string) => {
      if (!service.hasUnsavedChanges(id)) {
        service.closeWorkflowTab(id);
        return;
      }
      const title = useOpenWorkflowsStore.getState().workflows.find((candidate) => candidate.id === id)?.title ?? "";
      const answer = await ask({
        title: t("workspace.closeTab.title", { title }),
        message: t("workspace.closeTab.message"),
        choices: [
          { id: "save", label: t("workspace.closeTab.save"), primary: true },
          { id: "discard", label: t("workspace.closeTab.discard") },
          { id: "cancel", label: t("workspace.closeTab.cancel") },
        ],
        dismiss: "cancel",
      });
      if (answer === "cancel") return;
      // A save that failed or was cancelled has said so; the tab stays.
      if (answer === "save" && !(await service.saveWorkflowTab(id))) return;
      service.closeWorkflowTab(id);
    },
    [ask, t],
  );

  const closeWorkflowTab = useCallback(
    (id: string) => {
      if (workflow === null) return;
      close(workflow, id).catch((error: unknown) => setStatusLine(errorText(error)));
    },
    [workflow, close],
  );

  return { closeWorkflowTab, dialog };
}
