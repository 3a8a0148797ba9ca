// The five tabs of the settings dialog, in sidebar order.

import type { TextKey } from "../../i18n";
import { FolderOpen, Keyboard, Palette, SlidersHorizontal, User, type LucideIcon } from "lucide-react";
import type { SettingsTabId } from "../app/windowEvents";

export interface SettingsTab {
  id: SettingsTabId;
  labelKey: TextKey;
  icon: LucideIcon;
}

export const settingsTabs: readonly SettingsTab[] = [
  { id: "user", labelKey: "tabs.user", icon: User },
  { id: "general", labelKey: "tabs.general", icon: SlidersHorizontal },
  { id: "storage", labelKey: "tabs.storage", icon: FolderOpen },
  { id: "appearance", labelKey: "tabs.appearance", icon: Palette },
  { id: "controls", labelKey: "tabs.controls", icon: Keyboard },
];

export const FIRST_SETTINGS_TAB: SettingsTab = settingsTabs[0] as SettingsTab;

export function settingsTabById(id: string): SettingsTab | undefined {
  return settingsTabs.find((tab) => tab.id === id);
}
