import { describe, expect, it } from "vitest";

import { BUILTIN_LAYOUTS_KEY } from "./builtinLayoutStore";
import {
  builtInLayout,
  layoutGlobals,
  type LayoutLayoutNode,
  type LayoutModel,
  type LayoutRowJson,
  type LayoutTabsetJson,
} from "./layoutModel";
import { modeLayoutModel } from "./modeLayout";
import { prepareLayoutModel } from "./prepareLayoutModel";

const A = { id: "workflow-a", title: "Alpha" };
const B = { id: "workflow-b", title: "  Beta  " };
const C = { id: "workflow-c", title: "" };

function tabset(model: LayoutModel, id: string): LayoutTabsetJson {
  const visit = (node: LayoutLayoutNode): LayoutTabsetJson | undefined => {
    if (node.type === "tabset") return node.id === id ? node : undefined;
    for (const child of node.children) {
      const found = visit(child);
      if (found) return found;
    }
    return undefined;
  };
  const found = visit(model.layout);
  if (!found) throw new Error(`no tabset ${id}`);
  return found;
}

const tabIds = (set: LayoutTabsetJson) => set.children.map((tab) => tab.id);

describe("built-in layouts", () => {
  it("lays the node mode out as three columns with the exact ids and weights", () => {
    const model = builtInLayout("node", [A, B, C], B.id);
    expect(model.global).toEqual(layoutGlobals());
    expect(model.borders).toEqual([]);
    const root = model.layout;
    expect(root.id).toBe("node-root");
    expect(root.children.map((child) => [child.type, child.id, child.weight])).toEqual([
      ["row", "node-left-stack", 22.369964802502935],
      ["tabset", "node-center", 55.26007039499413],
      ["tabset", "node-right", 22.369964802502935],
    ]);
    const side = root.children.reduce((sum, child) => sum + (child.weight ?? 0), 0);
    expect(side).toBe(100);
    const left = root.children[0] as LayoutRowJson;
    expect(left.children.map((child) => [child.id, child.weight])).toEqual([
      ["node-left-library", 28.910303928836175],
      ["node-left-nodes", 71.08969607116383],
    ]);
    expect(tabset(model, "node-left-library").active).toBe(true);
    expect(tabIds(tabset(model, "node-left-library"))).toEqual(["projects", "outputs"]);
    expect(tabIds(tabset(model, "node-right"))).toEqual(["inspector", "queue", "logs"]);

    const centre = tabset(model, "node-center");
    expect(tabIds(centre)).toEqual(["versions", A.id, B.id, C.id]);
    // B is the second workflow: its tab sits behind Versions at index 2.
    expect(centre.selected).toBe(2);
    expect(centre.children[2]).toEqual({
      type: "tab",
      id: B.id,
      name: "Beta",
      component: "workflow",
      enableRename: false,
      enableClose: true,
      helpText: "Beta",
      config: { workflowId: B.id },
    });
    expect(centre.children[3]?.name).toBe("Workflow Graph");
    expect(centre.children[0]).toEqual({ type: "tab", id: "versions", name: "Versions", component: "versions", enableRename: false });
  });

  it.each([
    ["an unknown active workflow", [A, B], "workflow-x", ["versions", A.id, B.id], 1],
    ["no open workflow", [], null, ["versions", "workflow-current"], 1],
  ] as const)("selects index 1 with %s", (_label, workflows, active, ids, selected) => {
    const centre = tabset(builtInLayout("node", workflows, active), "node-center");
    expect(tabIds(centre)).toEqual(ids);
    expect(centre.selected).toBe(selected);
  });

  it("builds the hybrid and edit modes around their centre groups", () => {
    const hybrid = builtInLayout("hybrid", [A], A.id);
    expect(hybrid.layout.id).toBe("#b858bb72-4965-42a9-807d-51652cb49362");
    expect(tabIds(tabset(hybrid, "hybrid-center-graph"))).toEqual(["versions", A.id]);
    expect(tabset(hybrid, "hybrid-center-graph").selected).toBe(1);
    expect(tabset(hybrid, "hybrid-timeline")).toMatchObject({ weight: 38, enableTabStrip: false });
    expect(tabIds(tabset(hybrid, "hybrid-timeline"))).toEqual(["timeline"]);
    const work = hybrid.layout.children[1] as LayoutRowJson;
    expect([work.id, work.weight]).toEqual(["hybrid-work", 77.63003519749707]);

    const edit = builtInLayout("edit", [A, B], B.id);
    expect(edit.global).toEqual({ ...layoutGlobals(), rootOrientationVertical: true });
    expect(edit.layout.id).toBeUndefined();
    expect(edit.layout.weight).toBe(100);
    // The Preview stays shown in the edit mode whichever workflow is active.
    expect(tabset(edit, "edit-preview")).toMatchObject({ weight: 54, selected: 0 });
    expect(tabIds(tabset(edit, "edit-preview"))).toEqual(["preview", A.id, B.id]);
    expect(tabIds(tabset(edit, "edit-context"))).toEqual(["inspector", "versions", "queue"]);
    expect(JSON.stringify(edit)).not.toContain('"nodeLibrary"');
    expect(JSON.stringify(edit)).not.toContain('"logs"');
  });
});

describe("mode layouts with stored edits", () => {
  const storedNode = (extra: Partial<LayoutModel> = {}): LayoutModel => ({
    global: { tabSetMinWidth: 999, enableEdgeDock: false },
    borders: [],
    layout: { type: "row", children: [{ type: "tabset", id: "mine", children: [{ type: "tab", id: "logs", component: "logs" }] }] },
    ...extra,
  });

  it("uses a stored edit under the preset's global settings", () => {
    window.localStorage.setItem(BUILTIN_LAYOUTS_KEY, JSON.stringify({ node: storedNode() }));
    const model = modeLayoutModel("node", [A], A.id);
    expect(model.layout.children[0]?.id).toBe("mine");
    expect(model.global).toEqual(layoutGlobals());
  });

  it("ignores a stored edit that holds an editSuite tab, and unreadable storage", () => {
    const withSuite = storedNode();
    (withSuite.layout.children[0] as LayoutTabsetJson).children.push({ type: "tab", component: "editSuite" });
    window.localStorage.setItem(BUILTIN_LAYOUTS_KEY, JSON.stringify({ node: withSuite }));
    expect(modeLayoutModel("node", [A], A.id).layout.id).toBe("node-root");

    window.localStorage.setItem(BUILTIN_LAYOUTS_KEY, "{not json");
    expect(modeLayoutModel("node", [A], A.id).layout.id).toBe("node-root");
    window.localStorage.setItem(BUILTIN_LAYOUTS_KEY, JSON.stringify({ node: { global: {} } }));
    expect(modeLayoutModel("node", [A], A.id).layout.id).toBe("node-root");
  });
});

describe("prepareLayoutModel", () => {
  const suiteTab = { type: "tab" as const, id: "suite", name: "Edit Suite", component: "editSuite" };

  it("turns an editSuite tab into Preview plus a timeline under a horizontal layout", () => {
    const input: LayoutModel = {
      global: {},
      borders: [{ location: "bottom", children: [{ type: "tab", id: "old", component: "gone" }] }],
      layout: {
        type: "row",
        id: "root",
        weight: 100,
        children: [
          { type: "tabset", id: "a", weight: 30, children: [{ type: "tab", id: "projects", component: "projects" }] },
          { type: "tabset", id: "b", weight: 70, children: [suiteTab, { type: "tab", id: "x", component: "chat" }] },
        ],
      },
    };
    const prepared = prepareLayoutModel(input);
    expect(prepared.layout).toEqual({
      type: "row",
      children: [
        {
          type: "row",
          weight: 100,
          children: [
            {
              type: "row",
              weight: 62,
              children: [
                { type: "tabset", id: "a", weight: 30, children: [{ type: "tab", id: "projects", component: "projects" }] },
                { type: "tabset", id: "b", weight: 70, children: [{ type: "tab", name: "Preview", component: "preview" }] },
              ],
            },
            {
              type: "tabset",
              weight: 38,
              enableTabStrip: false,
              children: [{ type: "tab", id: "timeline", name: "Timeline", component: "timeline", enableRename: false }],
            },
          ],
        },
      ],
    });
    expect(prepared.borders).toEqual([{ location: "bottom", children: [] }]);
    // The input is left alone.
    expect(input.layout.id).toBe("root");
  });

  it("appends the timeline to a vertical root, sized against its children", () => {
    const prepared = prepareLayoutModel({
      global: { rootOrientationVertical: true },
      layout: {
        type: "row",
        children: [
          { type: "tabset", weight: 31, children: [suiteTab] },
          { type: "row", children: [{ type: "tabset", children: [{ type: "tab", id: "logs", component: "logs" }] }] },
        ],
      },
    });
    const children = prepared.layout.children;
    expect(children).toHaveLength(3);
    expect(children[2]).toMatchObject({ type: "tabset", enableTabStrip: false, weight: ((31 + 100) * 38) / 62 });
    expect((children[0] as LayoutTabsetJson).children).toEqual([{ type: "tab", name: "Preview", component: "preview" }]);
  });

  it("leaves a model without editSuite tabs as it is, apart from non-panel tabs", () => {
    const model = builtInLayout("hybrid", [A], A.id);
    expect(prepareLayoutModel(model)).toEqual(model);
  });
});
