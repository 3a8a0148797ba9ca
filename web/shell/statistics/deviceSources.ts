// Where the "This Device" count reads its figures: the outputs list and the
// run log, both live.

import { useLiveList, type LiveList } from "../app/liveList";
import type { RunLogEntry, StudioOutput } from "../app/studioServices";

export interface DeviceStatsSources {
  outputs: LiveList<StudioOutput>;
  runLog: LiveList<RunLogEntry>;
}

/** The live outputs list and run log, redrawn whenever either changes. */
export function useDeviceStatsInputs(sources: DeviceStatsSources): {
  outputs: readonly StudioOutput[];
  entries: readonly RunLogEntry[];
} {
  return { outputs: useLiveList(sources.outputs), entries: useLiveList(sources.runLog) };
}
