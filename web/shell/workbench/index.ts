// The docking workbench, its built-in layouts and the custom layouts.

export { Workbench, type WorkbenchHandle, type WorkbenchProps } from "./Workbench";
export { PanelChromeContext, usePanelChrome, type PanelChrome } from "./PanelChromeContext";
export { registerWorkbenchPanel } from "./panelRegistry";
export { PanelPlaceholder } from "./PanelPlaceholder";
export {
  ADDABLE_PANELS,
  PANEL_IDS,
  PANEL_TITLES,
  isPanelId,
  panelTitleKey,
  type PanelId,
} from "./panels";
export {
  MODE_CENTER_TABSET,
  WORKBENCH_MODES,
  builtInLayout,
  isWorkbenchMode,
  layoutGlobals,
  panelTab,
  timelineTabset,
  workflowTab,
  type LayoutModel,
  type WorkbenchMode,
  type WorkbenchWorkflow,
} from "./layoutModel";
export { BUILTIN_LAYOUTS_KEY } from "./builtinLayoutStore";
export { prepareLayoutModel } from "./prepareLayoutModel";
export { modeLayoutModel } from "./modeLayout";
export {
  ACTIVE_LAYOUT_PROFILE_KEY,
  LAYOUT_PROFILES_KEY,
  buildLayoutExport,
  isLayoutModel,
  normalizeLayoutModel,
  parseLayoutExport,
  readLayoutProfiles,
  uniqueLayoutName,
  type LayoutExport,
  type LayoutProfile,
} from "./layoutProfiles";
export { useLayoutProfileStore, type LayoutProfileState } from "./layoutProfileStore";
export {
  applyLayoutProfileOnFirstEntry,
  chooseLayoutProfile,
  exportLayout,
  importLayout,
  modeLabel,
  modeLabelText,
  modeLayoutName,
  resetLayout,
  saveLayout,
  saveLayoutAs,
  type LayoutCommandContext,
  type LayoutHost,
} from "./layoutCommands";
export { pickTextFile } from "./pickTextFile";
