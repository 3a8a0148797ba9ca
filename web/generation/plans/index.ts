// Task plans: the HTTP calls that start a remote node run.

export { buildTaskPlan } from "./buildTaskPlan";
export { qwenImageDimensions, type QwenImageDimensions } from "./qwenImageDimensions";
export type { BuildTaskPlanOptions, PlanAsset, PlanBody, PlanCall, PlanInput, TaskPlan } from "./types";
