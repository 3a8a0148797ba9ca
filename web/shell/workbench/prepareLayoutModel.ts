// Makes any stored or imported layout showable: the retired combined
// "editSuite" tab is split back into a Preview tab and a timeline group, and
// tabs of components that are not panels are dropped.

import {
  cloneLayoutModel,
  isRecord,
  timelineTabset,
  type LayoutLayoutNode,
  type LayoutModel,
  type LayoutRowJson,
  type LayoutTabJson,
} from "./layoutModel";
import { isPanelId, PANEL_TITLES } from "./panels";

export const EDIT_SUITE_COMPONENT = "editSuite";

const DEFAULT_WEIGHT = 100;

type TabMapper = (tabs: LayoutTabJson[]) => LayoutTabJson[];

function childrenOf(node: unknown): unknown[] {
  return isRecord(node) && Array.isArray(node.children) ? node.children : [];
}

/** Applies `map` to the tab list of every tabset in the layout and every border. */
function mapAllTabs(model: LayoutModel, map: TabMapper): void {
  const visit = (node: unknown): void => {
    if (!isRecord(node)) return;
    if (node.type === "tabset" && Array.isArray(node.children)) {
      node.children = map(node.children as LayoutTabJson[]);
      return;
    }
    if (node.type === "row") {
      for (const child of childrenOf(node)) visit(child);
    }
  };
  visit(model.layout);
  if (Array.isArray(model.borders)) {
    for (const border of model.borders) {
      if (isRecord(border) && Array.isArray(border.children)) {
        border.children = map(border.children);
      }
    }
  }
}

function weightOf(node: unknown): number {
  return isRecord(node) && typeof node.weight === "number" && Number.isFinite(node.weight) ? node.weight : DEFAULT_WEIGHT;
}

export function prepareLayoutModel(input: LayoutModel): LayoutModel {
  const model = cloneLayoutModel(input);

  let replaced = false;
  mapAllTabs(model, (tabs) =>
    tabs.map((tab) => {
      if (!isRecord(tab) || tab.component !== EDIT_SUITE_COMPONENT) return tab;
      replaced = true;
      const { id: _dropped, ...rest } = tab;
      return { ...rest, type: "tab", component: "preview", name: PANEL_TITLES.preview };
    }),
  );

  if (replaced) {
    const vertical = isRecord(model.global) && model.global.rootOrientationVertical === true;
    if (vertical) {
      const rootChildren = Array.isArray(model.layout.children) ? model.layout.children : [];
      const sum = rootChildren.reduce((total, child) => total + weightOf(child), 0);
      model.layout.children = [...rootChildren, timelineTabset((sum * 38) / 62)];
    } else {
      const { id: _rootId, ...oldRoot } = model.layout;
      const upper: LayoutRowJson = { ...oldRoot, type: "row", weight: 62 };
      const stack: LayoutRowJson = {
        type: "row",
        weight: 100,
        children: [upper as LayoutLayoutNode, timelineTabset(38)],
      };
      model.layout = { type: "row", children: [stack] };
    }
  }

  mapAllTabs(model, (tabs) => tabs.filter((tab) => isRecord(tab) && isPanelId(tab.component)));
  return model;
}

/** True when the model's JSON text names the retired combined tab. */
export function mentionsEditSuite(model: unknown): boolean {
  return JSON.stringify(model).includes(`"component":"${EDIT_SUITE_COMPONENT}"`);
}
