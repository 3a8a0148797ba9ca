// Task plans: the HTTP calls that start a remote node run.

export { buildTaskPlan } from "./buildTaskPlan";
export { qwenImageDimensions, type QwenImageDimensions } from "./qwenImageDimensions";
// The Inspector's hint was written against this name before the plans gave the size its `maxSize`; one function serves both.
export { qwenImageDimensions as qwenImageSize } from "./qwenImageDimensions";
export type { BuildTaskPlanOptions, PlanAsset, PlanBody, PlanCall, PlanInput, TaskPlan } from "./types";
