// The ten panels the workbench can host. A panel's id is at once the
// component id of its tab and the id of its one tab, so each panel exists at
// most once in a layout.

import type { TextKey } from "../../i18n";

export const PANEL_IDS = [
  "projects",
  "outputs",
  "nodeLibrary",
  "workflow",
  "preview",
  "inspector",
  "versions",
  "timeline",
  "queue",
  "logs",
] as const;

export type PanelId = (typeof PANEL_IDS)[number];

/** English titles, stored as the tabs' `name`. */
export const PANEL_TITLES: Readonly<Record<PanelId, string>> = {
  projects: "Files",
  outputs: "Outputs",
  nodeLibrary: "Node Library",
  workflow: "Workflow Graph",
  preview: "Preview",
  inspector: "Inspector",
  versions: "Versions",
  timeline: "Timeline",
  queue: "Task Log",
  logs: "Logs",
};

/** The panels the panel menu offers, in menu order (every panel but the graph). */
export const ADDABLE_PANELS: readonly PanelId[] = [
  "projects",
  "outputs",
  "nodeLibrary",
  "inspector",
  "versions",
  "queue",
  "logs",
  "preview",
  "timeline",
];

export const WORKFLOW_COMPONENT = "workflow";
export const TIMELINE_COMPONENT = "timeline";
export const DEFAULT_WORKFLOW_TITLE = PANEL_TITLES.workflow;

export function isPanelId(value: unknown): value is PanelId {
  return typeof value === "string" && (PANEL_IDS as readonly string[]).includes(value);
}

export function panelTitleKey(id: PanelId): TextKey {
  return `workspace.panels.${id}`;
}
