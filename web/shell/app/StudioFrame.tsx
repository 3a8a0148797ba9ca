import type { ReactNode, RefObject } from "react";

import type { InterfaceScale } from "../chrome";
import { useSettingsStore } from "../settings/settingsStore";
import type { WorkbenchHandle, WorkbenchMode } from "../workbench";
import type { AccountUser } from "./AccountArea";
import type { OpenWorkflow } from "./openWorkflowsStore";
import type { ServiceState } from "./serviceState";
import type { StatusMessage } from "./statusLineStore";
import type { StudioServices } from "./studioServices";
import { useWorkflowTabClose } from "./useWorkflowTabClose";
import "../theme/theme.css";
import "./appShell.css";

export interface StudioFrameProps {
  services: StudioServices;
  account: ReactNode;
  mode: WorkbenchMode;
  onModeChange(mode: WorkbenchMode): void;
  workflows: readonly OpenWorkflow[];
  activeWorkflowId: string;
  /** The tabs whose work no document holds yet. */
  modifiedWorkflowIds: readonly string[];
  workbenchRef: RefObject<WorkbenchHandle | null>;
  statusMessage: StatusMessage;
  service: ServiceState;
  scale: InterfaceScale;
  settingsOpen: boolean;
  onCloseSettings(): void;
  user: AccountUser;
  savingWorkflow: boolean;
}

/** The studio screen: top bar, workbench, status bar and the dialogs over them. */
export function StudioFrame(props: StudioFrameProps) {
  const { services, savingWorkflow, scale } = props;
  const { TopBar, Workbench, StatusBar, SettingsDialog } = services.frame;
  const { workflow } = services;
  const FfmpegSetupHost = services.ffmpeg?.SetupHost;
  const tabClose = useWorkflowTabClose(workflow);
  const skin = useSettingsStore((state) => state.skin);
  const compact = useSettingsStore((state) => state.compactPanels);
  const classes = ["studio-shell", `theme-${skin}`];
  if (compact) classes.push("density-compact");

  // While a workflow is saved nothing inside may take input.
  return (
    <main className={classes.join(" ")} aria-busy={savingWorkflow || undefined} inert={savingWorkflow || undefined}>
      <TopBar mode={props.mode} onModeChange={props.onModeChange} workbench={props.workbenchRef} workflow={workflow}>
        {props.account}
      </TopBar>
      <Workbench
        ref={props.workbenchRef}
        activeWorkflowId={props.activeWorkflowId}
        mode={props.mode}
        workflows={props.workflows}
        modifiedWorkflowIds={props.modifiedWorkflowIds}
        onSelectWorkflow={(id) => workflow?.switchWorkflow(id)}
        onCloseWorkflow={tabClose.closeWorkflowTab}
      />
      <StatusBar
        message={props.statusMessage}
        service={props.service}
        runLog={services.runLog}
        uiScale={scale.uiScale}
        onDecreaseUiScale={scale.onDecreaseUiScale}
        onIncreaseUiScale={scale.onIncreaseUiScale}
      />
      <SettingsDialog
        open={props.settingsOpen}
        onClose={props.onCloseSettings}
        user={props.user}
        deviceStats={{ outputs: services.outputs.records, runLog: services.runLog }}
        StorageSection={services.ffmpeg?.StorageSection ?? null}
      />
      {FfmpegSetupHost ? <FfmpegSetupHost /> : null}
      {tabClose.dialog}
    </main>
  );
}
