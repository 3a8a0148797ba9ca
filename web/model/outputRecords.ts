// The output records as a feature other than outputs reads and writes them.
// The outputs feature owns the store and hands this face to the others
// through the composition root; a feature left unconnected sees no records
// and its writes go nowhere, so a missing connection shows in a test.

import type { OutputAsset } from "./outputAsset";

export interface OutputRecords {
  /** Every record of the session, newest first. */
  all(): readonly OutputAsset[];
  find(id: string): OutputAsset | undefined;
  /** Puts a record first, in place of any record with its id. */
  add(record: OutputAsset): void;
  update(id: string, patch: Partial<OutputAsset>): void;
  /** Shows a record (or none) in the Outputs panel's selection. */
  select(id: string | null, record?: OutputAsset): void;
}

export const UNCONNECTED_OUTPUT_RECORDS: OutputRecords = {
  all: () => [],
  find: () => undefined,
  add: () => undefined,
  update: () => undefined,
  select: () => undefined,
};
