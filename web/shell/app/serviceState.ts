// The generation service as the status bar shows it, from the latest worker
// status reply that arrived.

import type { Translate } from "../../i18n";
import { availableExecutorKinds, workerCount, type WorkerStatus } from "../api/workers";

export type ServiceStateName = "connecting" | "offline" | "busy" | "available";

export interface ServiceState {
  state: ServiceStateName;
  detail: string;
}


const EXTERNAL_KINDS = ["externalImage", "externalVideo", "externalAudio", "externalText"] as const;
const GPU_KIND = "zuviTask";

/**
 * `reply` is the last successful reply (undefined before the first one);
 * `failed` tells whether the request has failed since. A failure after a
 * reply leaves that reply in force.
 */
export function serviceState(reply: WorkerStatus | undefined, failed: boolean, translate: Translate): ServiceState {
  if (reply === undefined) {
    return failed
      ? { state: "offline", detail: translate("statusBar.service.unreachable") }
      : { state: "connecting", detail: translate("statusBar.service.connecting") };
  }
  const online = workerCount(reply.onlineCount);
  const available = workerCount(reply.availableCount);
  const byKind = reply.availableByExecutorKind ?? {};
  const gpu = workerCount(byKind[GPU_KIND]);
  const external = Math.max(...EXTERNAL_KINDS.map((kind) => workerCount(byKind[kind])));
  const state: ServiceStateName = online <= 0 ? "offline" : available <= 0 ? "busy" : "available";
  return { state, detail: translate("statusBar.workers", { gpu, external, available, online }) };
}

/** Executor kinds that have a worker free now, sorted so that equal sets compare equal. */
export function availableKindsOf(reply: WorkerStatus | undefined): string[] {
  return availableExecutorKinds(reply).sort();
}
