// The line under a parameter's editor, decided from the node's stored values
// and what is connected to it.

import { localizedOptionHint, qwenImageSize, type NodeParameterView, type NodeTypePort } from "../../generation";
import type { Translate } from "../../i18n";
import type { WorkflowDefaults } from "../../model";
import { NOT_ASSIGNED, QWEN_IMAGE_2_1 } from "./nodeCardModel";

export interface HintFacts {
  definitionId: string | undefined;
  stored: Readonly<Record<string, unknown>>;
  imageInputs: readonly NodeTypePort[];
  aspectRatio: string;
}

/** The node's own aspect ratio, else the workflow's, else the settings' default. */
export function hintAspectRatio(
  stored: Readonly<Record<string, unknown>>,
  workflowDefaults: WorkflowDefaults,
  settingsAspectRatio: string,
): string {
  const own = stored.aspectRatio;
  return typeof own === "string" && own !== "" ? own : (workflowDefaults.aspectRatio ?? settingsAspectRatio);
}

/** The line under an editor: the pixel size, a camera hint, or the chosen option's own hint. */
export function parameterHint(parameter: NodeParameterView, value: unknown, facts: HintFacts, t: Translate): string {
  if (facts.definitionId === QWEN_IMAGE_2_1 && parameter.key === "resolution") {
    const { width, height } = qwenImageSize(String(value ?? ""), facts.aspectRatio);
    return `${width} × ${height}`;
  }
  if (parameter.type !== "select") return "";
  const chosen = String(value ?? "");
  if (chosen === "none") return "";
  if (parameter.key === "cameraAngle" && facts.imageInputs.length === 0) return t("inspector.hints.cameraAngleNeedsImage");
  const firstFrame = facts.stored.firstFrameSource;
  if (
    parameter.key === "cameraMove" &&
    facts.imageInputs.length > 0 &&
    (firstFrame === undefined || String(firstFrame) === NOT_ASSIGNED)
  ) {
    return t("inspector.hints.cameraMoveFirstFrame");
  }
  return localizedOptionHint(t, parameter.key, chosen);
}
