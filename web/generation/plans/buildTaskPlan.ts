// A request made into the HTTP calls that start its remote run. Building is
// pure: the remote runner has already made every input remote and hands in
// how to find each one.

import type { ExecutionRequest } from "../request";
import { externalAudioBody, externalImageBody, externalTextBody } from "./externalBodies";
import { externalVideoBody } from "./externalVideoBody";
import { buildPlanInputs, inputWarnings } from "./inputs";
import type { BuildTaskPlanOptions, PlanCall, TaskPlan } from "./types";
import { zuviTaskCalls } from "./zuviTaskBody";

const EXTERNAL_PATHS = {
  externalImage: "/v2/ai/images/generations",
  externalVideo: "/v2/ai/videos/generations",
  externalAudio: "/v2/ai/audios/generations",
  externalText: "/v2/ai/text/generations",
} as const;

const post = (path: string, body: Record<string, unknown>): PlanCall => ({ method: "POST", path, body });

export function buildTaskPlan(request: ExecutionRequest, options: BuildTaskPlanOptions): TaskPlan {
  const { executor } = request;
  if (executor.kind === "none") throw new Error(`Node ${request.nodeTitle} has no executable backend.`);
  const inputs = buildPlanInputs(request, options);
  const warnings = [...request.warnings, ...inputWarnings(inputs, executor.kind === "zuviTask")];
  const plan = { nodeId: request.nodeId, requestId: request.id };

  switch (executor.kind) {
    case "zuviTask": {
      const calls = zuviTaskCalls(request, executor.workflow, inputs);
      return {
        executorKind: "zuviTask",
        ...plan,
        create: calls.create,
        ...(calls.submitFromGallery ? { submitFromGallery: calls.submitFromGallery } : {}),
        warnings: [...warnings, ...calls.warnings],
      };
    }
    case "externalImage":
      return { executorKind: executor.kind, ...plan, create: post(EXTERNAL_PATHS.externalImage, externalImageBody(request, inputs)), warnings };
    case "externalVideo":
      return { executorKind: executor.kind, ...plan, create: post(EXTERNAL_PATHS.externalVideo, externalVideoBody(request, inputs)), warnings };
    case "externalAudio":
      return { executorKind: executor.kind, ...plan, create: post(EXTERNAL_PATHS.externalAudio, externalAudioBody(request, inputs)), warnings };
    default:
      // The local text node runs in the window and never gets here; its request is refused by the text body.
      return { executorKind: "externalText", ...plan, create: post(EXTERNAL_PATHS.externalText, externalTextBody(request, inputs)), warnings };
  }
}
