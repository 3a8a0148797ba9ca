// The session file while the studio shows, and the window close that flushes
// it with every other write still waiting (edited texts, the layout): a save
// that fails asks whether to close anyway.

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { collectSessionAssets } from "../../session";
import { useOpenWorkflowsStore } from "./openWorkflowsStore";
import { useQuestion } from "./QuestionDialog";
import { errorText, setStatusLine, statusText } from "./statusLineStore";
import type { StudioServices } from "./studioServices";
import { useWorkspaceAutosave } from "./useWorkspaceAutosave";

/** `flushLayout` writes the workbench's layout edits that wait for their pause. */
export function useSessionPersistence(inStudio: boolean, services: StudioServices, flushLayout: () => void = () => undefined) {
  const { t } = useSettingsTranslation();
  const getSession = () =>
    collectSessionAssets(
      services.session.collectOpenWorkflows(),
      useOpenWorkflowsStore.getState().activeWorkflowId,
      services.outputs.records.getSnapshot(),
    );
  const onSessionSaveFailed = (error: unknown) => {
    console.error("[WorkspaceSession] Failed to save workspace", error);
    setStatusLine(statusText("appStatus.workflow.sessionSaveFailed"));
  };
  const closeQuestion = useQuestion<"close" | "keep">();
  const closeAnyway = async (error: unknown) =>
    (await closeQuestion.ask({
      title: t("workspace.closeWindow.title"),
      message: t("workspace.closeWindow.message", { error: errorText(error) }),
      choices: [
        { id: "close", label: t("workspace.closeWindow.closeAnyway") },
        { id: "keep", label: t("workspace.closeWindow.keepOpen"), primary: true },
      ],
      dismiss: "keep",
    })) === "close";
  // Other writes that must reach the disk before the window goes join the close here.
  const flushBeforeClose = async () => {
    flushLayout();
    await services.session.flushPendingWrites();
  };
  useWorkspaceAutosave(
    inStudio,
    getSession,
    onSessionSaveFailed,
    services.session,
    services.outputs.records,
    closeAnyway,
    flushBeforeClose,
  );
  return closeQuestion.dialog;
}
