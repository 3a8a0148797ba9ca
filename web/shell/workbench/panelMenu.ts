// The entries of a group's panel menu and what each one does to the model.

import { Actions, BorderNode, DockLocation, TabNode, TabSetNode, type Model, type Node } from "flexlayout-react";

import { panelTab } from "./layoutModel";
import { ADDABLE_PANELS, isPanelId, WORKFLOW_COMPONENT, type PanelId } from "./panels";

export type PanelMenuEntry =
  | { kind: "maximize"; maximized: boolean }
  | { kind: "separator" }
  | { kind: "heading" }
  | { kind: "add"; panel: PanelId; borderTabId: string | undefined }
  | { kind: "close"; tabId: string; panel: PanelId | undefined; name: string };

function holderOf(model: Model, holderId: string): TabSetNode | BorderNode | undefined {
  const node = model.getNodeById(holderId);
  return node instanceof TabSetNode || node instanceof BorderNode ? node : undefined;
}

function insideBorder(node: Node): boolean {
  return node.getParent() instanceof BorderNode;
}

/** Where each panel's tab sits: in the main layout, in a border, or nowhere. */
function panelPlaces(model: Model): { inLayout: Set<string>; inBorder: Map<string, string> } {
  const inLayout = new Set<string>();
  const inBorder = new Map<string, string>();
  model.visitNodes((node) => {
    if (!(node instanceof TabNode)) return;
    const component = node.getComponent();
    if (component === undefined) return;
    if (insideBorder(node)) {
      if (!inBorder.has(component)) inBorder.set(component, node.getId());
    } else {
      inLayout.add(component);
    }
  });
  return { inLayout, inBorder };
}

export function panelMenuEntries(model: Model, holderId: string): PanelMenuEntry[] {
  const holder = holderOf(model, holderId);
  if (holder === undefined) return [];
  const entries: PanelMenuEntry[] = [];
  const isBorderMenu = holder instanceof BorderNode;
  if (holder instanceof TabSetNode) {
    entries.push({ kind: "maximize", maximized: holder.isMaximized() });
  }

  const { inLayout, inBorder } = panelPlaces(model);
  const addable = ADDABLE_PANELS.filter((panel) => !inLayout.has(panel) && !(isBorderMenu && inBorder.has(panel)));
  if (addable.length > 0) {
    if (entries.length > 0) entries.push({ kind: "separator" });
    entries.push({ kind: "heading" });
    for (const panel of addable) {
      entries.push({ kind: "add", panel, borderTabId: inBorder.get(panel) });
    }
  }

  const shown = holder.getSelectedNode();
  if (shown !== undefined) {
    if (entries.length > 0) entries.push({ kind: "separator" });
    const component = shown.getComponent();
    const panel = component !== WORKFLOW_COMPONENT && isPanelId(component) ? component : undefined;
    const rawName: unknown = shown.getAttributeOwn("name");
    entries.push({ kind: "close", tabId: shown.getId(), panel, name: typeof rawName === "string" ? rawName : "" });
  }
  return entries;
}

/** Puts a panel into the group: its border tab moves over, else a new tab is made. */
export function addPanelToGroup(model: Model, holderId: string, panel: PanelId, borderTabId: string | undefined): void {
  if (borderTabId !== undefined && model.getNodeById(borderTabId) !== undefined) {
    model.doAction(Actions.moveNode(borderTabId, holderId, DockLocation.CENTER, -1, true));
    return;
  }
  model.doAction(Actions.addTab(panelTab(panel), holderId, DockLocation.CENTER, -1, true));
}

export function toggleMaximized(model: Model, holderId: string): void {
  model.doAction(Actions.maximizeToggle(holderId));
}
