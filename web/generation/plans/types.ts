// The exact HTTP calls that start one remote node run.

import type { ExecutorKind } from "../catalogue";
import type { InputBinding } from "../request";

/** A JSON body as sent: absent members are left out, null is sent as null. */
export type PlanBody = Record<string, unknown>;

export interface PlanCall {
  method: "POST";
  path: string;
  body: PlanBody;
}

export interface TaskPlan {
  executorKind: Exclude<ExecutorKind, "none" | "localText">;
  nodeId: string;
  requestId: string;
  create: PlanCall;
  /** Own GPU tasks with gallery inputs; "{taskPath}" in its path is the created task's path. */
  submitFromGallery?: PlanCall;
  /** The request's warnings followed by the plan's own. */
  warnings: string[];
}

/** The remote description of one input output, as the remote runner made it available. */
export interface PlanAsset {
  id: string;
  kind: string;
  /** Storage key in the cloud gallery. */
  key?: string;
  /** A URL the service can fetch. */
  url?: string;
  path?: string;
  /** The provider task that made it. */
  externalTaskId?: string;
  remoteTaskId?: string;
  modelName?: string;
  metadata?: Record<string, unknown>;
}

/** One output flowing into the run, in binding order and asset order within a binding. */
export interface PlanInput {
  binding: InputBinding;
  assetId: string;
  /** Absent when it could not be resolved. */
  asset?: PlanAsset;
}

export interface BuildTaskPlanOptions {
  resolveAsset(assetId: string, binding: InputBinding): PlanAsset | null | undefined;
}
