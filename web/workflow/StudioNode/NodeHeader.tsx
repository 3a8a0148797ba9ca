import { Eye, EyeOff, Play } from "lucide-react";
import type { MouseEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { useWorkflowGraphStore } from "../graphStore";
import { KindIcon } from "./KindIcon";
import type { NodeView } from "./nodeView";

export interface NodeHeaderProps {
  nodeId: string;
  view: NodeView;
  kind: string | undefined;
  priceText: string;
}

// Header buttons act on this node only; the click must not also select or drag it.
const stopped = (action: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  action();
};

export function NodeHeader({ nodeId, view, kind, priceText }: NodeHeaderProps) {
  const { t } = useSettingsTranslation();
  const { title, showPromptBox, showPromptToggle, showRunButton, running } = view;
  const hasActions = priceText !== "" || showPromptToggle || showRunButton;
  return (
    <div className="graph-node-header">
      <div className="graph-node-title-row">
        <KindIcon kind={kind} className="graph-node-kind-icon" size={14} />
        <span className="graph-node-title" title={title}>
          {title}
        </span>
        {hasActions && (
          <div className="graph-node-actions nodrag">
            {priceText !== "" && <span className="graph-node-price">{priceText}</span>}
            {showPromptToggle && (
              <button
                type="button"
                className="graph-node-button graph-node-prompt-toggle"
                aria-label={t(showPromptBox ? "workflowCanvas.node.hidePromptFor" : "workflowCanvas.node.showPromptFor", { title })}
                title={t(showPromptBox ? "workflowCanvas.node.hidePrompt" : "workflowCanvas.node.showPrompt")}
                onClick={stopped(() => useWorkflowGraphStore.getState().toggleNodePromptVisibility(nodeId))}
              >
                {showPromptBox ? <EyeOff size={13} aria-hidden="true" /> : <Eye size={13} aria-hidden="true" />}
              </button>
            )}
            {showRunButton && (
              <button
                type="button"
                className="graph-node-button graph-node-run"
                aria-label={t("workflowCanvas.node.runNode", { title })}
                title={t(running ? "workflowCanvas.node.isRunning" : "workflowCanvas.node.run")}
                disabled={running}
                onClick={stopped(() => useWorkflowGraphStore.getState().runNodePreview(nodeId))}
              >
                <Play size={13} aria-hidden="true" />
              </button>
            )}
          </div>
        )}
      </div>
      {view.note !== undefined && (
        <div className="graph-node-note" title={view.note}>
          {view.note}
        </div>
      )}
    </div>
  );
}
