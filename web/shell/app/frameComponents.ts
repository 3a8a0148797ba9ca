// The parts that the studio frame lays out but that live in their own
// modules: the top bar and status bar, the docking workbench and the settings
// dialog. They come as one member of the studio's services, so that a test
// can put light stand-ins in their place.

import type { ComponentType } from "react";

import { StatusBar, TopBar, type StatusBarProps, type TopBarProps } from "../chrome";
import { SettingsDialog, type SettingsDialogProps } from "../settingsDialog";
import { Workbench, type WorkbenchProps } from "../workbench";

export interface StudioFrameComponents {
  TopBar: ComponentType<TopBarProps>;
  Workbench: ComponentType<WorkbenchProps>;
  StatusBar: ComponentType<StatusBarProps>;
  SettingsDialog: ComponentType<SettingsDialogProps>;
}

export const STUDIO_FRAME_COMPONENTS: StudioFrameComponents = { TopBar, Workbench, StatusBar, SettingsDialog };
