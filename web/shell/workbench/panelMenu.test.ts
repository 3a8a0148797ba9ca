// @vitest-environment node
import { Actions, Model, TabNode, TabSetNode, type IJsonModel } from "flexlayout-react";
import { describe, expect, it } from "vitest";

import { builtInLayout, layoutGlobals, panelTab } from "./layoutModel";
import { addPanelToGroup, panelMenuEntries, toggleMaximized, type PanelMenuEntry } from "./panelMenu";

const A = { id: "workflow-a", title: "Alpha" };

function nodeModel(): Model {
  return Model.fromJson(builtInLayout("node", [A], A.id) as unknown as IJsonModel);
}

const summary = (entries: PanelMenuEntry[]) =>
  entries.map((entry) => (entry.kind === "add" ? `add:${entry.panel}` : entry.kind === "close" ? `close:${entry.tabId}` : entry.kind));

describe("panel menu", () => {
  it("offers maximise, the panels the layout lacks, and closing the shown tab", () => {
    const model = nodeModel();
    expect(summary(panelMenuEntries(model, "node-right"))).toEqual([
      "maximize",
      "separator",
      "heading",
      "add:preview",
      "add:timeline",
      "separator",
      "close:inspector",
    ]);
    const close = panelMenuEntries(model, "node-center").at(-1);
    expect(close).toEqual({ kind: "close", tabId: A.id, panel: undefined, name: "Alpha" });
  });

  it("adds a Timeline as one more tab of the group, which keeps its tab strip", () => {
    const model = nodeModel();
    addPanelToGroup(model, "node-right", "timeline", undefined);
    const right = model.getNodeById("node-right") as TabSetNode;
    expect(right.getTabNodes().map((tab) => tab.getId())).toEqual(["inspector", "queue", "logs", "timeline"]);
    expect(right.getSelectedNode()?.getId()).toBe("timeline");
    expect(summary(panelMenuEntries(model, "node-right"))).not.toContain("add:timeline");
  });

  it("toggles maximising and names the entry after the state", () => {
    const model = nodeModel();
    toggleMaximized(model, "node-center");
    expect(panelMenuEntries(model, "node-center")[0]).toEqual({ kind: "maximize", maximized: true });
    toggleMaximized(model, "node-center");
    expect((model.getNodeById("node-center") as TabSetNode).isMaximized()).toBe(false);
  });

  it("moves a panel out of a border into the group, and a border's menu has no maximise", () => {
    const json = builtInLayout("node", [A], A.id);
    json.borders = [{ type: "border", location: "bottom", children: [panelTab("preview")] }];
    const model = Model.fromJson({ ...json, global: layoutGlobals() } as unknown as IJsonModel);

    const groupEntries = panelMenuEntries(model, "node-right");
    expect(groupEntries).toContainEqual({ kind: "add", panel: "preview", borderTabId: "preview" });

    const borderEntries = summary(panelMenuEntries(model, "border_bottom"));
    expect(borderEntries[0]).not.toBe("maximize");
    expect(borderEntries).not.toContain("add:preview");
    expect(borderEntries).toContain("add:timeline");

    addPanelToGroup(model, "node-right", "preview", "preview");
    const preview = model.getNodeById("preview") as TabNode;
    expect(preview.getParent()?.getId()).toBe("node-right");
    expect(preview.isSelected()).toBe(true);
  });

  it("offers no close entry while a border shows none of its tabs", () => {
    const json = builtInLayout("node", [A], A.id);
    json.borders = [{ type: "border", location: "left", children: [panelTab("timeline")] }];
    const model = Model.fromJson(json as unknown as IJsonModel);
    expect(summary(panelMenuEntries(model, "border_left"))).toEqual(["heading", "add:preview"]);
    model.doAction(Actions.selectTab("timeline"));
    expect(summary(panelMenuEntries(model, "border_left"))).toEqual(["heading", "add:preview", "separator", "close:timeline"]);
    expect(panelMenuEntries(model, "nowhere")).toEqual([]);
  });
});
