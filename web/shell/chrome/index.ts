// The studio's chrome: the top bar with its menus and mode tabs, the status
// bar, the window controls and the interface scale.

export { TopBar, type TopBarProps } from "./TopBar";
export { StatusBar, type StatusBarProps, type StatusBarService, type ServiceStateName } from "./StatusBar";
export { WindowControls } from "./WindowControls";
export { ModeTabs, type ModeTabsProps } from "./ModeTabs";
export { ToolbarMenu, type ToolbarMenuChoices, type ToolbarMenuProps } from "./ToolbarMenu";
export {
  LAYOUT_COMMANDS,
  WORKFLOW_COMMANDS,
  runLayoutCommand,
  runWorkflowCommand,
  type LayoutCommandId,
  type ToolbarCommand,
  type WorkflowCommandId,
} from "./toolbarCommands";
export { countRunningTasks, useRunningTaskCount } from "./runningTasks";
export {
  MAX_UI_SCALE,
  MIN_UI_SCALE,
  UI_SCALE_KEY,
  UI_SCALE_STEP,
  clampUiScale,
  formatUiScale,
  readStoredUiScale,
} from "./uiScale";
export { useUiScaleStore, type UiScaleState } from "./uiScaleStore";
export { createWheelScaleHandler, useUiScaleWheel } from "./uiScaleWheel";
export { useInterfaceScale, type InterfaceScale } from "./useInterfaceScale";
