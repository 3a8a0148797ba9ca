import { GitBranch, LayoutTemplate } from "lucide-react";
import { useMemo, useRef, type ReactNode, type RefObject } from "react";

import "../theme/theme.css";
import "./chrome.css";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { BrandMark } from "../auth/BrandMark";
import {
  chooseLayoutProfile,
  modeLabelText,
  useLayoutProfileStore,
  type LayoutCommandContext,
  type WorkbenchHandle,
  type WorkbenchMode,
} from "../workbench";
import { setStatusLine, statusText } from "../app/statusLineStore";
import type { WorkflowService } from "../app/studioServices";
import { ModeTabs } from "./ModeTabs";
import { LAYOUT_COMMANDS, runLayoutCommand, runWorkflowCommand, WORKFLOW_COMMANDS } from "./toolbarCommands";
import { ToolbarMenu } from "./ToolbarMenu";
import { topBarFitClasses, useTopBarFit } from "./useTopBarFit";

export interface TopBarProps {
  mode: WorkbenchMode;
  /** The studio shell keeps the mode; the top bar asks for a change. */
  onModeChange: (mode: WorkbenchMode) => void;
  workbench: RefObject<WorkbenchHandle | null>;
  /** The Workflow menu's operations; without them each command only shows its status text. */
  workflow: WorkflowService | null;
  /** The account area, shown in the right cluster. */
  children?: ReactNode;
}

/**
 * The frameless window's title bar: a press on its empty parts moves the
 * window and a double press toggles maximising (both done by the host), while
 * its buttons and menus keep their own clicks.
 */
export function TopBar({ mode, onModeChange, workbench, workflow, children }: TopBarProps) {
  const { t } = useSettingsTranslation();
  const profiles = useLayoutProfileStore((state) => state.profiles);
  const activeProfileId = useLayoutProfileStore((state) => state.activeProfileId);
  const modeRef = useRef(mode);
  modeRef.current = mode;
  const barRef = useRef<HTMLElement>(null);
  const leftRef = useRef<HTMLDivElement>(null);
  const fitSteps = useTopBarFit(barRef, leftRef);
  const iconMenus = fitSteps >= 2;

  const context = useMemo<LayoutCommandContext>(
    () => ({ getWorkbench: () => workbench.current, getMode: () => modeRef.current }),
    [workbench],
  );

  const chooseMode = (next: WorkbenchMode) => {
    useLayoutProfileStore.getState().setActiveProfileId(null);
    workbench.current?.showModeLayout(next);
    onModeChange(next);
    setStatusLine(statusText("appStatus.layout.builtinLoaded", { name: modeLabelText(next) }));
  };

  return (
    <header ref={barRef} className={["top-bar", ...topBarFitClasses(fitSteps)].join(" ")} data-zuvi-drag-region="deep">
      <div ref={leftRef} className="top-bar-left">
        <div className="top-bar-brand">
          <BrandMark />
          <span className="brand-name">ZUVI Studio</span>
        </div>
        <nav className="command-toolbar" aria-label={t("toolbar.aria.commands")}>
          <ToolbarMenu
            actions={WORKFLOW_COMMANDS}
            icon={GitBranch}
            labelKey="toolbar.groups.workflow"
            iconOnly={iconMenus}
            onCommand={(command) => runWorkflowCommand(command, workflow)}
          />
          <ToolbarMenu
            actions={LAYOUT_COMMANDS}
            icon={LayoutTemplate}
            labelKey="toolbar.groups.layout"
            iconOnly={iconMenus}
            choices={{
              heading: t("toolbar.layoutProfile.saved"),
              items: profiles,
              inUse: activeProfileId,
              onChoose: (id) => chooseLayoutProfile(context, id),
            }}
            onCommand={(command) => runLayoutCommand(command, context)}
          />
        </nav>
        <ModeTabs mode={mode} customLayoutInUse={activeProfileId !== null} onChooseMode={chooseMode} />
      </div>
      <div className="top-bar-right">{children}</div>
    </header>
  );
}
