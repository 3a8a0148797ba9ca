import { useCallback, type PointerEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { useTextEditContextMenu } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import { usePromptEditor } from "./usePromptEditor";

export interface NodePromptProps {
  nodeId: string;
  text: string;
  label: "text" | "prompt";
  width: number;
  height: number;
  onGripPointerDown(event: PointerEvent<HTMLElement>): void;
}

export function NodePrompt({ nodeId, text, label, width, height, onGripPointerDown }: NodePromptProps) {
  const { t } = useSettingsTranslation();
  const write = useCallback((value: string) => useWorkflowGraphStore.getState().updateNodePrompt(nodeId, value), [nodeId]);
  const editor = usePromptEditor(text, write);
  const menu = useTextEditContextMenu({ onChange: editor.replace });
  const id = `prompt-${nodeId}`;
  return (
    <div className="graph-node-prompt">
      <label htmlFor={id} className="graph-node-prompt-label">
        {t(label === "text" ? "workflowCanvas.node.text" : "workflowCanvas.node.prompt")}
      </label>
      <textarea
        id={id}
        ref={editor.ref}
        className="graph-node-prompt-text nodrag nowheel nopan"
        value={editor.text}
        placeholder={t("workflowCanvas.node.promptPlaceholder")}
        spellCheck={false}
        wrap="off"
        style={{ width, height }}
        onChange={editor.onChange}
        onCompositionStart={editor.onCompositionStart}
        onCompositionEnd={editor.onCompositionEnd}
        onBlur={editor.onBlur}
        onContextMenu={menu.onContextMenu}
      />
      <span className="graph-node-prompt-grip nodrag" aria-hidden="true" onPointerDown={onGripPointerDown} />
      {menu.menu}
    </div>
  );
}
