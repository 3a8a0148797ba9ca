// The background work that runs only while the studio screen is shown:
// pricing refresh, the low-disk warning, the active workflow's folder and the
// recovery of runs once generation workers come back.

import { useEffect, useRef } from "react";

import type { ResolvedStorageSettings } from "../../bridge/types";
import type { WorkerStatus } from "../api/workers";
import { availableKindsOf } from "./serviceState";
import { errorText, setStatusLine, statusText } from "./statusLineStore";
import type { StudioServices } from "./studioServices";

export const PRICING_REFRESH_MS = 60_000;

export interface StudioActivitiesInput {
  inStudio: boolean;
  services: Pick<StudioServices, "pricing" | "storage" | "workflow">;
  activeWorkflowId: string;
  /** The active workflow's saved path and title: a Save As moves its folder, a retitle its draft name. */
  activeWorkflowPath: string | null;
  activeWorkflowTitle: string;
  storageSettings: ResolvedStorageSettings | undefined;
  /** While the settings are still being read the folder waits for them; a failed read leaves the reading to the workflow. */
  storageSettingsPending: boolean;
  workerStatus: WorkerStatus | undefined;
}

export function useStudioActivities(input: StudioActivitiesInput): void {
  const { inStudio, activeWorkflowId, activeWorkflowPath, activeWorkflowTitle, storageSettings, storageSettingsPending, workerStatus } =
    input;
  const { pricing, storage, workflow } = input.services;

  useEffect(() => {
    if (!inStudio || pricing === null) return undefined;
    const refresh = () => {
      try {
        void Promise.resolve(pricing.refresh()).catch((error: unknown) => console.error("[Pricing] Refresh failed", error));
      } catch (error) {
        console.error("[Pricing] Refresh failed", error);
      }
    };
    refresh();
    const timer = setInterval(refresh, PRICING_REFRESH_MS);
    window.addEventListener("focus", refresh);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", refresh);
    };
  }, [inStudio, pricing]);

  // Once per entry into the studio: switching workflows does not warn again.
  useEffect(() => {
    if (!inStudio || storage === null) return;
    void storage.warnIfLowDisk().catch(() => undefined);
  }, [inStudio, storage]);

  useEffect(() => {
    if (!inStudio || workflow === null || storageSettingsPending) return undefined;
    let current = true;
    workflow.prepareActiveWorkflowFolder(storageSettings).catch((error: unknown) => {
      if (current) setStatusLine(errorText(error));
    });
    return () => {
      current = false;
    };
  }, [inStudio, workflow, storageSettings, storageSettingsPending, activeWorkflowId, activeWorkflowPath, activeWorkflowTitle]);

  // Runs that failed for want of workers are reset once workers of their
  // kind are back; compare the set of kinds, not the reply object.
  const kinds = availableKindsOf(workerStatus).join("\n");
  const lastKinds = useRef<string | null>(null);
  useEffect(() => {
    if (!inStudio) {
      lastKinds.current = null;
      return;
    }
    if (workerStatus === undefined || kinds === lastKinds.current) return;
    lastKinds.current = kinds;
    if (kinds === "" || workflow === null) return;
    if (workflow.clearRecoverableRunErrors(kinds.split("\n")) > 0) {
      setStatusLine(statusText("appStatus.generation.serviceRecovered"));
    }
  }, [inStudio, kinds, workerStatus, workflow]);
}
