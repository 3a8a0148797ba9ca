// DesktopBridge: the front end's typed way to the native commands, the shell's
// dialogs and the path helpers. Other modules import from here and never name
// a command themselves; the one exception is the update flow, which invokes
// the install command and the updater's built-ins with `invokeCommand` and
// `createChannel`.

export * from "./types";
export {
  isDesktopApp,
  invokeCommand,
  createChannel,
  hostConfig,
  reloadAfterCrash,
  STOPPED_WORK_KINDS,
  minimizeWindow,
  toggleMaximizeWindow,
  closeWindow,
  destroyWindow,
  isWindowMaximized,
  onWindowResized,
  onWindowCloseRequested,
  resolveDirectory,
  HOST_MISSING_MESSAGE,
  type WindowCloseRequest,
  type KnownDirectory,
  type ZuviHostBridge,
  type ZuviHostChannel,
  type ZuviHostConfig,
  type StoppedWork,
} from "./host";
export { isPlainObject, numericValue, withoutUndefined } from "./json";
export * from "./paths";
export type { DownloadProgressCallback, FractionCallback, ProgressCallback } from "./progress";
export * from "./storageCommands";
export * from "./projectCommands";
export * from "./workflowCommands";
export * from "./outputCommands";
export * from "./downloadCommands";
export * from "./mediaCommands";
export * from "./previews";
export * from "./pickers";
export * from "./dialogs";
export * from "./workflowPaths";
export { takeDesktopDrops, type DesktopDragMessage, type DesktopDraggedFile } from "./desktopDrops";
