// The parts that the studio frame lays out but that live in their own
// modules: the top bar and status bar, the docking workbench and the settings
// dialog. They come as one member of the studio's services, so that a test
// can put light stand-ins in their place.
//
// None of them shows before the studio screen, so they load in a chunk of
// their own: the boot, sign-in and workspace-loading screens paint without them, and the
// shell preloads them while those screens show.

import type { ComponentType } from "react";

import type { StatusBarProps } from "../chrome/StatusBar";
import type { TopBarProps } from "../chrome/TopBar";
import type { SettingsDialogProps } from "../settingsDialog/SettingsDialog";
import type { WorkbenchProps } from "../workbench/Workbench";
import { preloadable } from "./preloadable";

export interface StudioFrameComponents {
  TopBar: ComponentType<TopBarProps>;
  Workbench: ComponentType<WorkbenchProps>;
  StatusBar: ComponentType<StatusBarProps>;
  SettingsDialog: ComponentType<SettingsDialogProps>;
  /** Fetches what the components need, so that the studio opens without a wait. */
  preload(): Promise<unknown>;
}

const loadParts = () => import("./studioFrameParts");
const TopBar = preloadable(() => loadParts().then((parts) => parts.TopBar));
const StatusBar = preloadable(() => loadParts().then((parts) => parts.StatusBar));
const Workbench = preloadable(() => loadParts().then((parts) => parts.Workbench));
const SettingsDialog = preloadable(() => loadParts().then((parts) => parts.SettingsDialog));

export const STUDIO_FRAME_COMPONENTS: StudioFrameComponents = {
  TopBar,
  Workbench,
  StatusBar,
  SettingsDialog,
  preload: () => Promise.all([TopBar, StatusBar, Workbench, SettingsDialog].map((component) => component.preload())),
};
