// When the gallery's lists are read again: on mount, on a change of the active
// workflow, on every written output, and for the cloud view on its filter, a
// changed cloud cache and the browser coming back online.

import { useCallback, useEffect, useState } from "react";

import { onProjectOutputWritten, useActiveWorkflowPath } from "../../model";
import { loadCloudOutputs } from "../cloudOutputs";
import { refreshLocalOutputs } from "../localOutputs";
import { CLOUD_OUTPUT_CACHE_CHANGED_EVENT, refreshWorkflowOutputs } from "../outputsStore";
import type { KindFilter, OutputsView } from "./shownOutputs";

function refreshWorkflow(): void {
  refreshWorkflowOutputs().catch((error: unknown) => console.error("[Outputs] Failed to refresh workflow outputs", error));
}

function useLocalRefresh(): [boolean, () => void] {
  const [running, setRunning] = useState(false);
  const refresh = useCallback(() => {
    setRunning(true);
    refreshLocalOutputs()
      .catch((error: unknown) => console.error("[Outputs] Failed to list local outputs", error))
      .finally(() => setRunning(false));
  }, []);
  return [running, refresh];
}

/** Keeps the three lists fresh; answers whether a local rescan runs and how to start one. */
export function useOutputsRefresh(view: OutputsView, filter: KindFilter): { localRunning: boolean; refreshLocal: () => void } {
  const activePath = useActiveWorkflowPath();
  const [localRunning, refreshLocal] = useLocalRefresh();

  useEffect(() => {
    refreshWorkflow();
    refreshLocal();
  }, [activePath, refreshLocal]);
  useEffect(
    () =>
      onProjectOutputWritten(() => {
        refreshWorkflow();
        refreshLocal();
      }),
    [refreshLocal],
  );
  useEffect(() => {
    if (view !== "cloud") return undefined;
    const load = () => void loadCloudOutputs(filter);
    load();
    window.addEventListener(CLOUD_OUTPUT_CACHE_CHANGED_EVENT, load);
    window.addEventListener("online", load);
    return () => {
      window.removeEventListener(CLOUD_OUTPUT_CACHE_CHANGED_EVENT, load);
      window.removeEventListener("online", load);
    };
  }, [view, filter]);

  return { localRunning, refreshLocal };
}
