// The menu for the workflow as a whole: run everything, the defaults that
// nodes without their own resolution or aspect ratio take, and the prompts
// of all nodes at once.

import { ChevronRight, Ellipsis } from "lucide-react";
import { useCallback, useRef, useState } from "react";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { aspectRatios, resolutions, useDismissOnOutsidePress, useSettingsStore } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";

type ChoiceList = "resolution" | "aspectRatio" | null;

/** How a resolution is shown: as written, except "4k". */
export function resolutionLabel(value: string): string {
  return value === "4k" ? "4K" : value;
}

interface ChoicesProps {
  values: readonly string[];
  current: string;
  label(value: string): string;
  choose(value: string): void;
}

function Choices({ values, current, label, choose }: ChoicesProps) {
  return (
    <div className="workflow-actions-choices" role="group">
      {values.map((value) => (
        <button
          key={value}
          type="button"
          role="menuitemradio"
          aria-checked={value === current}
          className={value === current ? "active" : undefined}
          onClick={() => choose(value)}
        >
          {label(value)}
        </button>
      ))}
    </div>
  );
}

export function WorkflowActionsMenu() {
  const { t } = useSettingsTranslation();
  const [open, setOpen] = useState(false);
  const [choices, setChoices] = useState<ChoiceList>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const nodes = useWorkflowGraphStore((state) => state.nodes);
  const defaults = useWorkflowGraphStore((state) => state.workflowDefaults);
  const settingsResolution = useSettingsStore((state) => state.defaultResolution);
  const settingsAspectRatio = useSettingsStore((state) => state.defaultAspectRatio);
  const resolution = defaults.resolution ?? settingsResolution;
  const aspectRatio = defaults.aspectRatio ?? settingsAspectRatio;
  const allShown = nodes.length > 0 && nodes.every((node) => node.data.promptHidden !== true);
  const allHidden = nodes.length > 0 && nodes.every((node) => node.data.promptHidden === true);

  const close = useCallback((): void => {
    setOpen(false);
    setChoices(null);
  }, []);
  useDismissOnOutsidePress(areaRef, close, open);

  const toggleChoices = (list: Exclude<ChoiceList, null>): void => setChoices((current) => (current === list ? null : list));
  const setDefault = (key: "resolution" | "aspectRatio", value: string): void => {
    useWorkflowGraphStore.getState().setWorkflowDefault(key, value);
    setChoices(null);
  };
  const setPrompts = (visible: boolean): void => {
    useWorkflowGraphStore.getState().setAllNodePromptVisibility(visible);
    close();
  };

  return (
    <div className="workflow-actions" ref={areaRef}>
      <button
        type="button"
        className="workflow-actions-trigger"
        aria-label={t("workflow.actions.menu")}
        title={t("workflow.actions.menu")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <Ellipsis size={16} aria-hidden="true" />
      </button>
      {open && (
        <div className="workflow-actions-menu" role="menu" aria-label={t("workflow.actions.menu")}>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              useWorkflowGraphStore.getState().runAllNodes();
              close();
            }}
          >
            {t("workflow.actions.runAllNodes")}
          </button>
          <button
            type="button"
            role="menuitem"
            aria-expanded={choices === "resolution"}
            onClick={() => toggleChoices("resolution")}
          >
            <span>{t("workflow.actions.defaultResolution")}</span>
            <span className="workflow-actions-value">{resolutionLabel(resolution)}</span>
            <ChevronRight size={14} aria-hidden="true" />
          </button>
          {choices === "resolution" && (
            <Choices
              values={resolutions}
              current={resolution}
              label={resolutionLabel}
              choose={(value) => setDefault("resolution", value)}
            />
          )}
          <button
            type="button"
            role="menuitem"
            aria-expanded={choices === "aspectRatio"}
            onClick={() => toggleChoices("aspectRatio")}
          >
            <span>{t("workflow.actions.defaultAspectRatio")}</span>
            <span className="workflow-actions-value">{aspectRatio}</span>
            <ChevronRight size={14} aria-hidden="true" />
          </button>
          {choices === "aspectRatio" && (
            <Choices
              values={aspectRatios}
              current={aspectRatio}
              label={(value) => value}
              choose={(value) => setDefault("aspectRatio", value)}
            />
          )}
          <button
            type="button"
            role="menuitemcheckbox"
            aria-checked={allShown}
            className={allShown ? "active" : undefined}
            onClick={() => setPrompts(true)}
          >
            {t("workflow.actions.showAllPrompts")}
          </button>
          <button
            type="button"
            role="menuitemcheckbox"
            aria-checked={allHidden}
            className={allHidden ? "active" : undefined}
            onClick={() => setPrompts(false)}
          >
            {t("workflow.actions.hideAllPrompts")}
          </button>
        </div>
      )}
    </div>
  );
}
