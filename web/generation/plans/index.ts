// Task plans: the HTTP calls that start a remote node run.

export { buildTaskPlan } from "./buildTaskPlan";
export { qwenImageSize, type QwenImageSize } from "./qwenImageSize";
export type { BuildTaskPlanOptions, PlanAsset, PlanBody, PlanCall, PlanInput, TaskPlan } from "./types";
