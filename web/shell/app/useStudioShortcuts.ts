// The studio's global keyboard shortcuts for workflow commands. The graph
// canvas handles its own three (copy, paste, delete); this listener leaves
// them alone.

import { useEffect, useRef } from "react";

import { translate } from "../../i18n/i18n";
import type { ShortcutBindings } from "../shortcuts/shortcuts";
import { isTextEntryTarget, matchesShortcut } from "../shortcuts/shortcuts";
import type { WorkflowCommands } from "./seams";

export interface StudioShortcutsInput {
  enabled: boolean;
  /** True while the settings dialog is open or a workflow save runs. */
  blocked: boolean;
  bindings: ShortcutBindings;
  commands: WorkflowCommands | null;
  setStatus(message: string): void;
}

const insideOpenDialog = (target: EventTarget | null): boolean =>
  target instanceof Element && target.closest("dialog[open]") !== null;

export function useStudioShortcuts(input: StudioShortcutsInput): void {
  const latest = useRef(input);
  latest.current = input;
  const active = input.enabled && input.commands !== null;

  useEffect(() => {
    if (!active) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      const { blocked, bindings, commands, setStatus } = latest.current;
      if (blocked || commands === null || insideOpenDialog(event.target)) return;
      const act = (run: () => void) => {
        event.preventDefault();
        run();
      };
      if (matchesShortcut(bindings.saveWorkflow, event)) {
        act(() => commands.saveActiveWorkflow());
        return;
      }
      if (isTextEntryTarget(event.target)) return;
      if (matchesShortcut(bindings.newWorkflow, event)) {
        act(() => {
          commands.newWorkflowTab();
          setStatus(translate("appStatus.workflow.newTabOpened"));
        });
        return;
      }
      if (matchesShortcut(bindings.runWorkflow, event)) {
        act(() => {
          setStatus(translate("appStatus.workflow.running"));
          commands.runAllNodes();
        });
        return;
      }
      const selected = commands.selectedNode();
      if (selected === null) return;
      if (matchesShortcut(bindings.runSelectedNode, event)) {
        act(() => {
          setStatus(translate("appStatus.workflow.runningNode", { title: selected.title }));
          commands.runNodePreview(selected.id);
        });
        return;
      }
      if (matchesShortcut(bindings.togglePromptVisibility, event)) {
        act(() => commands.toggleNodePromptVisibility(selected.id));
      }
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [active]);
}
