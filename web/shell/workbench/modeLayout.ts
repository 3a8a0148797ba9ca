import { readBuiltinLayout } from "./builtinLayoutStore";
import { builtInLayout, isRecord, type LayoutModel, type WorkbenchMode, type WorkbenchWorkflow } from "./layoutModel";
import { mentionsEditSuite } from "./prepareLayoutModel";

/**
 * The layout a mode shows: the user's stored edit of it when there is a
 * usable one (always under the preset's global settings, so a changed
 * setting cannot lock the user out of docking), otherwise the preset.
 */
export function modeLayoutModel(
  mode: WorkbenchMode,
  workflows: readonly WorkbenchWorkflow[],
  activeWorkflowId: string | null | undefined,
): LayoutModel {
  const preset = builtInLayout(mode, workflows, activeWorkflowId);
  const stored = readBuiltinLayout(mode);
  if (isRecord(stored) && isRecord(stored.layout) && !mentionsEditSuite(stored)) {
    return { ...(stored as LayoutModel), global: preset.global };
  }
  return preset;
}
