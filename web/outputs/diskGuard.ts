// How download failures meet the low-disk warning. The composition root
// connects the studio's one set of warnings through the outputs' ports;
// until then a failure passes unchanged.

export interface DownloadDiskGuard {
  /** A failed cache download: warns once per page when it was a low disk. */
  reportDiskSpaceLow(error: unknown): void;
  /** A failed download the user asked for: warns on a low disk and throws the refusal, else rethrows. */
  refuseDownloadOnLowDisk(error: unknown): never;
}

export const PASS_THROUGH: DownloadDiskGuard = {
  reportDiskSpaceLow: () => undefined,
  refuseDownloadOnLowDisk: (error) => {
    throw error;
  },
};
