// The outputs store as the studio shell reads it: the records it counts and
// writes into the workspace session, and the door for restored records. And
// the store's records as the other features read and write them.

import type { OutputRecords } from "../model";
import type { OutputsService } from "../shell";
import { useOutputsStore, type OutputAsset } from "./outputsStore";

export function outputsService(): OutputsService {
  return {
    records: {
      getSnapshot: () => useOutputsStore.getState().outputs,
      // A new selection is no change of the records, and no reason to write the session.
      subscribe: (listener) =>
        useOutputsStore.subscribe((state, previous) => {
          if (state.outputs !== previous.outputs) listener();
        }),
    },
    addRestoredOutputs(assets) {
      // The session reader has checked id, name and kind; every other member is the record as it was stored.
      for (const asset of assets) useOutputsStore.getState().addOutput(asset as unknown as OutputAsset);
    },
  };
}

/** The outputs store's records, for the features the studio connects to them. */
export function outputRecords(): OutputRecords {
  const store = () => useOutputsStore.getState();
  return {
    all: () => store().outputs,
    find: (id) => store().outputs.find((record) => record.id === id),
    add: (record) => store().addOutput(record),
    update: (id, patch) => store().updateOutput(id, patch),
    select: (id, record) => store().selectOutput(id, record),
  };
}
