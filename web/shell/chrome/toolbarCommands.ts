// The commands of the Workflow and Layout menus and their dispatch.

import { Download, FilePlus2, FolderOpen, RotateCcw, Save, Upload, type LucideIcon } from "lucide-react";

import type { TextKey } from "../../i18n";
import { translate } from "../../i18n/i18n";
import {
  exportLayout,
  importLayout,
  modeLayoutName,
  resetLayout,
  saveLayout,
  saveLayoutAs,
  type LayoutCommandContext,
} from "../workbench";
import { setStatusLine, statusText } from "../app/statusLineStore";
import type { WorkflowOperation, WorkflowService } from "../app/studioServices";
import { runWorkflowOperation } from "../app/workflowOperation";

export type WorkflowCommandId = "workflow.new" | "workflow.open" | "workflow.save" | "workflow.export";

export type LayoutCommandId = "layout.save" | "layout.saveAs" | "layout.import" | "layout.export" | "layout.reset";

export interface ToolbarCommand<Id extends string = string> {
  id: Id;
  labelKey: TextKey;
  hintKey: TextKey;
  statusKey: TextKey;
  icon: LucideIcon;
}

/** The name of a command's group of texts under `toolbar.commands`. */
type CommandTexts = TextKey extends infer Key ? (Key extends `toolbar.commands.${infer Stem}.label` ? Stem : never) : never;

function command<Id extends string>(id: Id, keyStem: CommandTexts, icon: LucideIcon): ToolbarCommand<Id> {
  const base = `toolbar.commands.${keyStem}` as const;
  return { id, labelKey: `${base}.label`, hintKey: `${base}.hint`, statusKey: `${base}.status`, icon };
}

export const WORKFLOW_COMMANDS: readonly ToolbarCommand<WorkflowCommandId>[] = [
  command("workflow.new", "workflowNew", FilePlus2),
  command("workflow.open", "workflowOpen", FolderOpen),
  command("workflow.save", "workflowSave", Save),
  command("workflow.export", "workflowExport", Save),
];

export const LAYOUT_COMMANDS: readonly ToolbarCommand<LayoutCommandId>[] = [
  command("layout.save", "layoutSave", Save),
  command("layout.saveAs", "layoutSaveAs", FilePlus2),
  command("layout.import", "layoutImport", Upload),
  command("layout.export", "layoutExport", Download),
  command("layout.reset", "layoutReset", RotateCcw),
];

function operationOf(id: WorkflowCommandId, workflow: WorkflowService): WorkflowOperation {
  switch (id) {
    case "workflow.new":
      return () => workflow.newWorkflowTab();
    case "workflow.open":
      return () => workflow.openWorkflowFromDisk();
    case "workflow.save":
      return () => workflow.saveActiveWorkflow();
    case "workflow.export":
      return () => workflow.saveActiveWorkflowAs();
  }
}

/** Runs the workflow operation of a command; without the workflow subsystem, shows the command's status text. */
export function runWorkflowCommand(toolbarCommand: ToolbarCommand<WorkflowCommandId>, workflow: WorkflowService | null): void {
  if (workflow === null) {
    setStatusLine(statusText(toolbarCommand.statusKey));
    return;
  }
  runWorkflowOperation(operationOf(toolbarCommand.id, workflow));
}

export function runLayoutCommand(toolbarCommand: ToolbarCommand<LayoutCommandId>, context: LayoutCommandContext): void {
  switch (toolbarCommand.id) {
    case "layout.save":
      saveLayout(context);
      return;
    case "layout.saveAs":
      saveLayoutAs(context, modeLayoutName((key, options) => translate(key, options), context.getMode()));
      return;
    case "layout.import":
      void importLayout(context);
      return;
    case "layout.export":
      void exportLayout(context);
      return;
    case "layout.reset":
      resetLayout(context);
      return;
    default:
      setStatusLine(statusText(toolbarCommand.statusKey));
  }
}
