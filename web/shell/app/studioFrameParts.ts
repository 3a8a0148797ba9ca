// The studio frame's parts in one chunk of their own, loaded after the first paint.

export { StatusBar } from "../chrome/StatusBar";
export { TopBar } from "../chrome/TopBar";
export { SettingsDialog } from "../settingsDialog/SettingsDialog";
export { Workbench } from "../workbench/Workbench";
