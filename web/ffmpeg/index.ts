// FFmpeg tool management as the other features and the studio see it.

import type { FfmpegService } from "../shell";
import { FfmpegSettingsSection } from "./FfmpegSettingsSection";
import { FfmpegSetupHost } from "./FfmpegSetupHost";

export { FfmpegSetupDialog } from "./FfmpegSetupDialog";
export { FfmpegSettingsSection, FfmpegSetupHost };
export {
  closeFfmpegSetup,
  ensureFfmpegReady,
  openFfmpegSetup,
  refreshFfmpegStatus,
  useFfmpegSetupStore,
  type FfmpegSetupStore,
} from "./ffmpegSetupStore";

/** What the studio shell shows of FFmpeg: the setup dialog's host and the Storage page's section. */
export function ffmpegService(): FfmpegService {
  return { SetupHost: FfmpegSetupHost, StorageSection: FfmpegSettingsSection };
}
