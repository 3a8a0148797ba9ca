import { FfmpegSetupDialog } from "./FfmpegSetupDialog";
import { useFfmpegSetupStore } from "./ffmpegSetupStore";

/** Mounted once at the studio's root: shows the setup dialog while the store says so, each time anew. */
export function FfmpegSetupHost() {
  const open = useFfmpegSetupStore((state) => state.setupOpen);
  return open ? <FfmpegSetupDialog /> : null;
}
