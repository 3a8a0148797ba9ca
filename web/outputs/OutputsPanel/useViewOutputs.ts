// The records behind each view and the shown list, each worked out again only
// when one of its own inputs changes.

import { useMemo } from "react";

import { useCloudOutputsStore } from "../cloudOutputs";
import { useLocalOutputsStore, withLocalCopy } from "../localOutputs";
import { useOutputsStore, type OutputAsset } from "../outputsStore";
import { outputsToRepair, shownOutputs, workflowViewOutputs, type KindFilter, type OutputsView, type SortOrder } from "./shownOutputs";

export interface ViewOutputs {
  /** The active workflow's outputs, whatever the view and filter: the remote actions work on these. */
  workflowOutputs: OutputAsset[];
  toRepair: OutputAsset[];
  /** The tiles of the view, filtered and sorted. */
  shown: OutputAsset[];
}

export function useViewOutputs(view: OutputsView, filter: KindFilter, sort: SortOrder): ViewOutputs {
  const outputs = useOutputsStore((state) => state.outputs);
  const localIds = useOutputsStore((state) => state.localOutputIds);
  const local = useLocalOutputsStore((state) => state.local);
  const byKey = useLocalOutputsStore((state) => state.byKey);
  const cloudList = useCloudOutputsStore((state) => state.lists[filter]);

  const workflowOutputs = useMemo(() => workflowViewOutputs(outputs, localIds), [outputs, localIds]);
  const cloudOutputs = useMemo(() => (cloudList?.items ?? []).map((output) => withLocalCopy(output, byKey)), [cloudList, byKey]);
  const viewOutputs = view === "workflow" ? workflowOutputs : view === "local" ? local : cloudOutputs;
  const shown = useMemo(() => shownOutputs(viewOutputs, filter, sort), [viewOutputs, filter, sort]);
  const toRepair = useMemo(() => outputsToRepair(workflowOutputs), [workflowOutputs]);
  return { workflowOutputs, toRepair, shown };
}
