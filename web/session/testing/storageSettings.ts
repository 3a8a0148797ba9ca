import type { ResolvedStorageSettings } from "../../bridge/types";

/** What the native side answers for a user named ana who kept the default folders. */
export const DEFAULT_STORAGE_SETTINGS: ResolvedStorageSettings = {
  defaultWorkflowDir: "/home/ana/Documents/ZUVI Studio/Workflows",
  outputMode: "workflowSidecar",
  cacheDir: "/home/ana/.cache/studio.zuvi.desktop",
  tempDir: "/tmp/ZUVI Studio",
  cacheLimitGb: 1,
  settingsPath: "/home/ana/.config/studio.zuvi.desktop/settings.json",
};
