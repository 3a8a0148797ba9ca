// How download failures meet the low-disk warning. The composition root puts
// in the studio's one set of warnings; until then a failure passes unchanged.

export interface DownloadDiskGuard {
  /** A failed cache download: warns once per page when it was a low disk. */
  reportDiskSpaceLow(error: unknown): void;
  /** A failed download the user asked for: warns on a low disk and throws the refusal, else rethrows. */
  refuseDownloadOnLowDisk(error: unknown): never;
}

const PASS_THROUGH: DownloadDiskGuard = {
  reportDiskSpaceLow: () => undefined,
  refuseDownloadOnLowDisk: (error) => {
    throw error;
  },
};

let guard: DownloadDiskGuard = PASS_THROUGH;

export function setDownloadDiskGuard(next: DownloadDiskGuard | null): void {
  guard = next ?? PASS_THROUGH;
}

export function downloadDiskGuard(): DownloadDiskGuard {
  return guard;
}
