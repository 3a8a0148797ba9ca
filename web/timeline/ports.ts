// What the timeline does beyond its own store: selecting clips drops the
// canvas's node selection and the Outputs panel's, a dropped output is read
// from and copied into the output records, and the magnet setting decides
// whether the main track closes its gaps. The composition root connects them.

import { createPorts, type OutputRecords, UNCONNECTED_OUTPUT_RECORDS } from "../model";
import { defaultStudioSettings, type StudioSettings } from "../shell";

/** The studio settings the timeline's edits read. */
export type TimelineSettings = Pick<StudioSettings, "mainTrackMagnet">;

export interface TimelinePorts {
  clearGraphSelection(): void;
  outputs: OutputRecords;
  /** The settings as they stand when an edit reads them. */
  settings(): TimelineSettings;
}

export const timelinePorts = createPorts<TimelinePorts>({
  clearGraphSelection: () => undefined,
  outputs: UNCONNECTED_OUTPUT_RECORDS,
  // Alone, the timeline edits with the settings of a fresh install.
  settings: defaultStudioSettings,
});

export const timelineOutputs = (): OutputRecords => timelinePorts.current().outputs;

/** Whether the main track closes its gaps after an edit. */
export const mainTrackMagnet = (): boolean => timelinePorts.current().settings().mainTrackMagnet;

export const connectTimelinePorts = timelinePorts.connect;
