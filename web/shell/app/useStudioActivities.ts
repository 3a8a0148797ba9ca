// The background work that runs only while the studio screen is shown:
// pricing refresh, the low-disk warning, the active workflow's folder and the
// recovery of runs once generation workers come back.

import { useEffect, useRef } from "react";

import type { ResolvedStorageSettings } from "../../bridge/types";
import type { WorkerStatus } from "../api/workers";
import { availableKindsOf } from "./serviceState";
import type { StudioServices } from "./seams";

export const PRICING_REFRESH_MS = 60_000;

export interface StudioActivitiesInput {
  inStudio: boolean;
  services: StudioServices;
  activeWorkflowId: string;
  storageSettings: ResolvedStorageSettings | undefined;
  workerStatus: WorkerStatus | undefined;
  setStatus(message: string): void;
  errorText(error: unknown): string;
  recoveredText(): string;
}

export function useStudioActivities(input: StudioActivitiesInput): void {
  const { inStudio, services, activeWorkflowId, storageSettings, workerStatus } = input;
  const latest = useRef(input);
  latest.current = input;

  const { refreshPricing, warnIfLowDisk, prepareActiveWorkflowFolder, clearRecoverableRunErrors } = services;

  useEffect(() => {
    if (!inStudio || refreshPricing === null) return undefined;
    const refresh = () => {
      try {
        void Promise.resolve(refreshPricing()).catch((error: unknown) => console.error("[Pricing] Refresh failed", error));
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
  }, [inStudio, refreshPricing]);

  useEffect(() => {
    if (!inStudio || warnIfLowDisk === null) return;
    void warnIfLowDisk().catch(() => undefined);
  }, [inStudio, warnIfLowDisk, activeWorkflowId]);

  useEffect(() => {
    if (!inStudio || prepareActiveWorkflowFolder === null || storageSettings === undefined) return undefined;
    let current = true;
    prepareActiveWorkflowFolder(storageSettings).catch((error: unknown) => {
      if (current) latest.current.setStatus(latest.current.errorText(error));
    });
    return () => {
      current = false;
    };
  }, [inStudio, prepareActiveWorkflowFolder, storageSettings, activeWorkflowId]);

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
    if (kinds === "" || clearRecoverableRunErrors === null) return;
    if (clearRecoverableRunErrors(kinds.split("\n")) > 0) {
      latest.current.setStatus(latest.current.recoveredText());
    }
  }, [inStudio, kinds, workerStatus, clearRecoverableRunErrors]);
}
