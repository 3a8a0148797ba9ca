export { SettingsDialog, type SettingsDialogProps } from "./SettingsDialog";
export { FIRST_SETTINGS_TAB, settingsTabById, settingsTabs, type SettingsTab } from "./settingsTabs";
export { SettingsSection, SettingsSelect, SettingsToggle, type SettingsOption } from "./SettingsControls";
export { openUsagePolicy, usagePolicyUrl } from "./usagePolicy";
