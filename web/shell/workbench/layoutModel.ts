// The layout as a JSON document, the form shared by the docking view, the
// stored built-in edits, the layout profiles and the layout files. Members
// not named here (written by the docking component) are carried unchanged.

import { DEFAULT_WORKFLOW_TITLE, PANEL_TITLES, WORKFLOW_COMPONENT, type PanelId } from "./panels";

export interface LayoutTabJson {
  type: "tab";
  id?: string;
  name?: string;
  component?: string;
  enableRename?: boolean;
  enableClose?: boolean;
  helpText?: string;
  config?: unknown;
  [member: string]: unknown;
}

export interface LayoutTabsetJson {
  type: "tabset";
  id?: string;
  weight?: number;
  children: LayoutTabJson[];
  selected?: number;
  active?: boolean;
  maximized?: boolean;
  enableTabStrip?: boolean;
  [member: string]: unknown;
}

export interface LayoutRowJson {
  type: "row";
  id?: string;
  weight?: number;
  children: LayoutLayoutNode[];
  [member: string]: unknown;
}

export type LayoutLayoutNode = LayoutRowJson | LayoutTabsetJson;

export interface LayoutBorderJson {
  type?: "border";
  location?: string;
  children?: LayoutTabJson[];
  [member: string]: unknown;
}

export interface LayoutModel {
  global?: Record<string, unknown>;
  borders?: LayoutBorderJson[];
  layout: LayoutRowJson;
  [member: string]: unknown;
}

export type WorkbenchMode = "hybrid" | "node" | "edit";

export const WORKBENCH_MODES: readonly WorkbenchMode[] = ["hybrid", "node", "edit"];

/** The tabset that receives workflow tabs when nothing better is known. */
export const MODE_CENTER_TABSET: Readonly<Record<WorkbenchMode, string>> = {
  hybrid: "hybrid-center-graph",
  node: "node-center",
  edit: "edit-preview",
};

export function isWorkbenchMode(value: unknown): value is WorkbenchMode {
  return value === "hybrid" || value === "node" || value === "edit";
}

/** What the workbench reads of an open workflow. */
export interface WorkbenchWorkflow {
  id: string;
  title: string;
}

/** The trimmed title, or the graph panel's title when nothing is left. */
export function workflowTabTitle(title: string | null | undefined): string {
  const trimmed = (title ?? "").trim();
  return trimmed === "" ? DEFAULT_WORKFLOW_TITLE : trimmed;
}

export function panelTab(id: PanelId): LayoutTabJson {
  return { type: "tab", id, name: PANEL_TITLES[id], component: id, enableRename: false };
}

export function workflowTab(workflow: WorkbenchWorkflow): LayoutTabJson {
  const title = workflowTabTitle(workflow.title);
  return {
    type: "tab",
    id: workflow.id,
    name: title,
    component: WORKFLOW_COMPONENT,
    enableRename: false,
    enableClose: true,
    helpText: title,
    config: { workflowId: workflow.id },
  };
}

export function timelineTabset(weight: number, id?: string): LayoutTabsetJson {
  return {
    type: "tabset",
    ...(id === undefined ? {} : { id }),
    weight,
    enableTabStrip: false,
    children: [panelTab("timeline")],
  };
}

export function layoutGlobals(): Record<string, unknown> {
  return {
    borderEnableDrop: true,
    enableEdgeDock: true,
    tabEnableClose: false,
    tabEnableDrag: true,
    tabEnablePopout: false,
    tabSetEnableClose: true,
    tabSetEnableCloseButton: false,
    tabSetEnableDeleteWhenEmpty: true,
    tabSetEnableDrag: true,
    tabSetEnableDrop: true,
    tabSetEnableMaximize: true,
    tabSetEnableTabScrollbar: true,
    tabSetMinHeight: 84,
    tabSetMinWidth: 140,
  };
}

const SIDE_WEIGHT = 22.369964802502935;
const CENTER_WEIGHT = 55.26007039499413;
const LIBRARY_WEIGHT = 28.910303928836175;
const NODES_WEIGHT = 71.08969607116383;
const WORK_WEIGHT = 77.63003519749707;

export const PLACEHOLDER_WORKFLOW_ID = "workflow-current";

function workflowTabs(workflows: readonly WorkbenchWorkflow[]): LayoutTabJson[] {
  if (workflows.length === 0) {
    return [workflowTab({ id: PLACEHOLDER_WORKFLOW_ID, title: DEFAULT_WORKFLOW_TITLE })];
  }
  return workflows.map(workflowTab);
}

/** Index of the active workflow's tab behind the leading Versions tab. */
function activeTabIndex(workflows: readonly WorkbenchWorkflow[], activeWorkflowId: string | null | undefined): number {
  const index = workflows.findIndex((workflow) => workflow.id === activeWorkflowId);
  return (index < 0 ? 0 : index) + 1;
}

function hybridLayout(workflows: readonly WorkbenchWorkflow[], activeWorkflowId: string | null | undefined): LayoutModel {
  return {
    global: layoutGlobals(),
    borders: [],
    layout: {
      type: "row",
      id: "#b858bb72-4965-42a9-807d-51652cb49362",
      children: [
        {
          type: "row",
          id: "#0bde2b4e-6cee-45b5-b9ec-b9bf41364c32",
          weight: SIDE_WEIGHT,
          children: [
            {
              type: "tabset",
              id: "hybrid-left-library",
              weight: LIBRARY_WEIGHT,
              active: true,
              children: [panelTab("projects"), panelTab("outputs")],
            },
            {
              type: "tabset",
              id: "#1bb14ef7-3efa-4b79-a144-a70d9771d701",
              weight: NODES_WEIGHT,
              children: [panelTab("nodeLibrary")],
            },
          ],
        },
        {
          type: "row",
          id: "hybrid-work",
          weight: WORK_WEIGHT,
          children: [
            {
              type: "row",
              id: "hybrid-work-top",
              weight: 62,
              children: [
                {
                  type: "tabset",
                  id: "hybrid-center-graph",
                  weight: 66,
                  selected: activeTabIndex(workflows, activeWorkflowId),
                  children: [panelTab("versions"), ...workflowTabs(workflows)],
                },
                {
                  type: "row",
                  id: "hybrid-right-stack",
                  weight: 34,
                  children: [
                    { type: "tabset", id: "hybrid-preview", weight: 42, children: [panelTab("preview")] },
                    {
                      type: "tabset",
                      id: "hybrid-right",
                      weight: 58,
                      children: [panelTab("inspector"), panelTab("queue"), panelTab("logs")],
                    },
                  ],
                },
              ],
            },
            timelineTabset(38, "hybrid-timeline"),
          ],
        },
      ],
    },
  };
}

function nodeLayout(workflows: readonly WorkbenchWorkflow[], activeWorkflowId: string | null | undefined): LayoutModel {
  return {
    global: layoutGlobals(),
    borders: [],
    layout: {
      type: "row",
      id: "node-root",
      children: [
        {
          type: "row",
          id: "node-left-stack",
          weight: SIDE_WEIGHT,
          children: [
            {
              type: "tabset",
              id: "node-left-library",
              weight: LIBRARY_WEIGHT,
              active: true,
              children: [panelTab("projects"), panelTab("outputs")],
            },
            { type: "tabset", id: "node-left-nodes", weight: NODES_WEIGHT, children: [panelTab("nodeLibrary")] },
          ],
        },
        {
          type: "tabset",
          id: "node-center",
          weight: CENTER_WEIGHT,
          selected: activeTabIndex(workflows, activeWorkflowId),
          children: [panelTab("versions"), ...workflowTabs(workflows)],
        },
        {
          type: "tabset",
          id: "node-right",
          weight: SIDE_WEIGHT,
          selected: 0,
          children: [panelTab("inspector"), panelTab("queue"), panelTab("logs")],
        },
      ],
    },
  };
}

function editLayout(workflows: readonly WorkbenchWorkflow[]): LayoutModel {
  return {
    global: { ...layoutGlobals(), rootOrientationVertical: true },
    borders: [],
    layout: {
      type: "row",
      weight: 100,
      children: [
        {
          type: "row",
          weight: 56,
          children: [
            {
              type: "tabset",
              id: "edit-sources",
              weight: 18,
              selected: 0,
              children: [panelTab("outputs"), panelTab("projects")],
            },
            {
              type: "tabset",
              id: "edit-preview",
              weight: 54,
              selected: 0,
              children: [panelTab("preview"), ...workflowTabs(workflows)],
            },
            {
              type: "tabset",
              id: "edit-context",
              weight: 28,
              selected: 0,
              children: [panelTab("inspector"), panelTab("versions"), panelTab("queue")],
            },
          ],
        },
        timelineTabset(44, "edit-timeline"),
      ],
    },
  };
}

/** The preset layout of a mode for the given open workflows. */
export function builtInLayout(
  mode: WorkbenchMode,
  workflows: readonly WorkbenchWorkflow[],
  activeWorkflowId: string | null | undefined,
): LayoutModel {
  switch (mode) {
    case "hybrid":
      return hybridLayout(workflows, activeWorkflowId);
    case "edit":
      return editLayout(workflows);
    default:
      return nodeLayout(workflows, activeWorkflowId);
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A deep copy through JSON text, as stored layouts are copied. */
export function cloneLayoutModel<T>(model: T): T {
  return JSON.parse(JSON.stringify(model)) as T;
}
