// The studio's global keyboard shortcuts for workflow commands. The graph
// canvas handles its own three (copy, paste, delete); this listener leaves
// them alone.

import { useEffect, useRef } from "react";

import type { ShortcutBindings } from "../shortcuts/shortcuts";
import { isTextEntryTarget, matchesShortcut } from "../shortcuts/shortcuts";
import { setStatusLine, statusText } from "./statusLineStore";
import type { WorkflowService } from "./studioServices";
import { runWorkflowOperation } from "./workflowOperation";

export interface StudioShortcutsInput {
  enabled: boolean;
  /** True while the settings dialog is open or a workflow save runs. */
  blocked: boolean;
  bindings: ShortcutBindings;
  workflow: WorkflowService | null;
}

const insideOpenDialog = (target: EventTarget | null): boolean =>
  target instanceof Element && target.closest("dialog[open]") !== null;

export function useStudioShortcuts(input: StudioShortcutsInput): void {
  const latest = useRef(input);
  latest.current = input;
  const active = input.enabled && input.workflow !== null;

  useEffect(() => {
    if (!active) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      const { blocked, bindings, workflow } = latest.current;
      if (blocked || workflow === null || insideOpenDialog(event.target)) return;
      const act = (run: () => void) => {
        event.preventDefault();
        run();
      };
      if (matchesShortcut(bindings.saveWorkflow, event)) {
        act(() => runWorkflowOperation(() => workflow.saveActiveWorkflow()));
        return;
      }
      if (isTextEntryTarget(event.target)) return;
      if (matchesShortcut(bindings.newWorkflow, event)) {
        act(() => {
          runWorkflowOperation(() => workflow.newWorkflowTab());
          setStatusLine(statusText("appStatus.workflow.newTabOpened"));
        });
        return;
      }
      if (matchesShortcut(bindings.runWorkflow, event)) {
        act(() => {
          setStatusLine(statusText("appStatus.workflow.running"));
          workflow.runAllNodes();
        });
        return;
      }
      const selected = workflow.selectedNode();
      if (selected === null) return;
      if (matchesShortcut(bindings.runSelectedNode, event)) {
        act(() => {
          setStatusLine(statusText("appStatus.workflow.runningNode", { title: selected.title }));
          workflow.runNodePreview(selected.id);
        });
        return;
      }
      if (matchesShortcut(bindings.togglePromptVisibility, event)) {
        act(() => workflow.toggleNodePromptVisibility(selected.id));
      }
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [active]);
}
