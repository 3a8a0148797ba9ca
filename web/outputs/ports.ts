// What the outputs do beyond their own store: selecting an output in the
// panel drops the timeline's clip selection, so that the Inspector shows the
// output; a failed download meets the studio's low-disk warnings. The
// composition root connects them.

import { createPorts } from "../model";
import { type DownloadDiskGuard, PASS_THROUGH } from "./diskGuard";

export interface OutputsPorts {
  clearClipSelection(): void;
  diskGuard: DownloadDiskGuard;
}

export const outputsPorts = createPorts<OutputsPorts>({ clearClipSelection: () => undefined, diskGuard: PASS_THROUGH });

export const connectOutputsPorts = outputsPorts.connect;

export const downloadDiskGuard = (): DownloadDiskGuard => outputsPorts.current().diskGuard;
