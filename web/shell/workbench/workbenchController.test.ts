import { Actions, DockLocation, TabNode, TabSetNode, type Model } from "flexlayout-react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { BUILTIN_LAYOUTS_KEY, readBuiltinLayouts } from "./builtinLayoutStore";
import type { LayoutModel, WorkbenchMode, WorkbenchWorkflow } from "./layoutModel";
import { PERSIST_DELAY_MS, PERSIST_MAX_WAIT_MS, WorkbenchController, type WorkbenchInputs } from "./workbenchController";

const A = { id: "workflow-a", title: "Alpha" };
const B = { id: "workflow-b", title: "Beta" };
const C = { id: "workflow-c", title: "Gamma" };

function setup(workflows: WorkbenchWorkflow[], active: string, mode: WorkbenchMode = "node") {
  const onCloseWorkflow = vi.fn();
  const onSelectWorkflow = vi.fn();
  let inputs: WorkbenchInputs = { workflows, activeWorkflowId: active, mode };
  const controller = new WorkbenchController(inputs, { onCloseWorkflow, onSelectWorkflow });
  const update = (next: Partial<WorkbenchInputs>) => {
    inputs = { ...inputs, ...next };
    controller.setInputs(inputs);
  };
  return { controller, onCloseWorkflow, onSelectWorkflow, update };
}

function holder(model: Model, id: string): TabSetNode {
  const node = model.getNodeById(id);
  if (!(node instanceof TabSetNode)) throw new Error(`${id} is no tabset`);
  return node;
}

const tabIds = (set: TabSetNode) => set.getTabNodes().map((tab) => tab.getId());
const shown = (set: TabSetNode) => set.getSelectedNode()?.getId();

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("workflow tabs", () => {
  it("inserts a newly opened workflow right after the one that was active and selects it", () => {
    const { controller, update } = setup([A, B], A.id);
    const centre = () => holder(controller.model, "node-center");
    expect(tabIds(centre())).toEqual(["versions", A.id, B.id]);
    expect(shown(centre())).toBe(A.id);

    update({ workflows: [A, B, C], activeWorkflowId: C.id });
    expect(tabIds(centre())).toEqual(["versions", A.id, C.id, B.id]);
    expect(shown(centre())).toBe(C.id);
  });

  it("leaves a closed workflow's tab until the workflow leaves the open list", () => {
    const { controller, onCloseWorkflow, update } = setup([A, B], A.id);
    const before = JSON.stringify(controller.getLayoutModel());

    expect(controller.filterAction(Actions.deleteTab(B.id))).toBeUndefined();
    expect(onCloseWorkflow).toHaveBeenCalledWith(B.id);
    expect(JSON.stringify(controller.getLayoutModel())).toBe(before);

    update({ workflows: [A] });
    expect(tabIds(holder(controller.model, "node-center"))).toEqual(["versions", A.id]);
  });

  it("passes other actions on and reports a switch to another workflow's tab", () => {
    const { controller, onSelectWorkflow, onCloseWorkflow } = setup([A, B], A.id);
    const selectOther = Actions.selectTab(B.id);
    expect(controller.filterAction(selectOther)).toBe(selectOther);
    expect(onSelectWorkflow).toHaveBeenCalledWith(B.id);

    onSelectWorkflow.mockClear();
    controller.filterAction(Actions.selectTab(A.id));
    controller.filterAction(Actions.selectTab("versions"));
    expect(onSelectWorkflow).not.toHaveBeenCalled();

    const closeLogs = Actions.deleteTab("logs");
    expect(controller.filterAction(closeLogs)).toBe(closeLogs);
    expect(onCloseWorkflow).not.toHaveBeenCalled();
  });

  it("keeps Versions shown across a rename, and shows a workflow the user switches to", () => {
    const { controller, update } = setup([A, B], A.id);
    const centre = () => holder(controller.model, "node-center");
    controller.doAction(Actions.selectTab("versions"));

    update({ workflows: [{ ...A, title: "Alpha renamed" }, B] });
    const renamed = controller.model.getNodeById(A.id) as TabNode;
    expect(renamed.getName()).toBe("Alpha renamed");
    expect(renamed.getHelpText()).toBe("Alpha renamed");
    expect(renamed.getConfig()).toEqual({ workflowId: A.id });
    expect(shown(centre())).toBe("versions");

    update({ activeWorkflowId: B.id });
    expect(shown(centre())).toBe(B.id);
  });

  it("puts open workflows where a custom layout's placeholder was and drops the placeholder", () => {
    const { controller } = setup([A, B], B.id);
    const custom: LayoutModel = {
      global: {},
      borders: [],
      layout: {
        type: "row",
        children: [
          { type: "tabset", id: "left", children: [{ type: "tab", id: "projects", component: "projects" }] },
          {
            type: "tabset",
            id: "graphs",
            children: [
              { type: "tab", id: "workflow-profile-placeholder", component: "workflow", name: "Workflow Graph" },
              { type: "tab", id: "logs", component: "logs" },
            ],
          },
        ],
      },
    };
    controller.applyLayoutModel(custom);
    const graphs = holder(controller.model, "graphs");
    expect(tabIds(graphs)).toEqual(["logs", A.id, B.id]);
    expect(shown(graphs)).toBe(B.id);
  });
});

describe("shown models", () => {
  it("gives a custom layout with an editSuite tab a Preview tab and a timeline group", () => {
    const { controller } = setup([A], A.id);
    controller.applyLayoutModel({
      global: {},
      layout: {
        type: "row",
        children: [{ type: "tabset", id: "main", children: [{ type: "tab", id: "s", component: "editSuite" }] }],
      },
    });
    const json = controller.getLayoutModel();
    const components: string[] = [];
    controller.model.visitNodes((node) => {
      if (node instanceof TabNode) components.push(node.getComponent() ?? "");
    });
    expect(components.sort()).toEqual(["preview", "timeline", "workflow"]);
    expect(JSON.stringify(json)).not.toContain("editSuite");
    // The lone timeline lost its tab strip; the group holding Preview keeps one.
    const timeline = (controller.model.getNodeById("timeline") as TabNode).getParent() as TabSetNode;
    expect(timeline.isEnableTabStrip()).toBe(false);
    expect(holder(controller.model, "main").isEnableTabStrip()).toBe(true);
  });

  it("shows and hides a group's tab strip as the Timeline gains and loses company", () => {
    const { controller } = setup([A], A.id, "hybrid");
    const timelineGroup = () => holder(controller.model, "hybrid-timeline");
    expect(timelineGroup().isEnableTabStrip()).toBe(false);

    controller.doAction(Actions.moveNode("logs", "hybrid-timeline", DockLocation.CENTER, -1));
    expect(timelineGroup().isEnableTabStrip()).toBe(true);
    controller.doAction(Actions.moveNode("logs", "hybrid-right", DockLocation.CENTER, -1));
    expect(timelineGroup().isEnableTabStrip()).toBe(false);
  });

  it("refuses a custom layout the docking view cannot read and keeps the current one", () => {
    const { controller } = setup([A], A.id);
    const before = JSON.stringify(controller.getLayoutModel());
    expect(() =>
      controller.applyLayoutModel({ layout: { type: "row", children: [{ type: "bogus" } as never] } }),
    ).toThrow();
    expect(JSON.stringify(controller.getLayoutModel())).toBe(before);
  });

  it("shows the new mode's layout when the mode input changes by itself", () => {
    const { controller, update } = setup([A], A.id);
    update({ mode: "edit" });
    expect(controller.mode).toBe("edit");
    expect(tabIds(holder(controller.model, "edit-preview"))).toEqual(["preview", A.id]);
    expect(shown(holder(controller.model, "edit-preview"))).toBe("preview");
  });
});

describe("built-in edits", () => {
  const weightsOf = (json: unknown) => (json as LayoutModel).layout.children.map((child) => child.weight);

  it("writes the last state once per 250 ms pause, under the mode of the change", () => {
    const { controller } = setup([A], A.id);
    vi.advanceTimersByTime(PERSIST_DELAY_MS);
    window.localStorage.removeItem(BUILTIN_LAYOUTS_KEY);
    const setItem = vi.spyOn(Storage.prototype, "setItem");

    controller.doAction(Actions.adjustWeights("node-root", [30, 40, 30]));
    vi.advanceTimersByTime(PERSIST_DELAY_MS - 10);
    controller.doAction(Actions.adjustWeights("node-root", [25, 50, 25]));
    vi.advanceTimersByTime(PERSIST_DELAY_MS - 10);
    expect(setItem).not.toHaveBeenCalled();

    // A switch of mode does not move the pending edit to the other mode.
    controller.showModeLayout("edit");
    vi.advanceTimersByTime(PERSIST_DELAY_MS);
    const stored = readBuiltinLayouts();
    expect(weightsOf(stored.node)).toEqual([25, 50, 25]);
  });

  it("writes at least every 2 s while a splitter never stops moving, and the last state 250 ms after it stops", () => {
    const { controller } = setup([A], A.id);
    vi.advanceTimersByTime(PERSIST_DELAY_MS);
    const start = Date.now();
    const writes: { at: number; side: number | undefined }[] = [];
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === BUILTIN_LAYOUTS_KEY) {
        writes.push({ at: Date.now() - start, side: weightsOf((JSON.parse(value) as Record<string, unknown>).node)[0] });
      }
      setItem.call(this, key, value);
    });
    // The side column's weight in tenths is the time of the move in seconds.
    for (let at = 0; at <= 30000; at += 100) {
      const side = 10 + at / 1000;
      controller.doAction(Actions.adjustWeights("node-root", [side, 100 - 2 * side, side]));
      if (at < 30000) vi.advanceTimersByTime(100);
    }
    let previous = 0;
    for (const { at, side } of writes) {
      expect(at - previous).toBeLessThanOrEqual(PERSIST_MAX_WAIT_MS);
      // The move made just before the write.
      expect(at - ((side ?? 0) - 10) * 1000).toBeCloseTo(100, 6);
      previous = at;
    }
    expect(writes.length).toBeGreaterThanOrEqual(15);
    vi.advanceTimersByTime(PERSIST_DELAY_MS - 1);
    expect(writes.at(-1)?.side).toBeCloseTo(39.9, 6);
    vi.advanceTimersByTime(1);
    expect(writes.at(-1)?.at).toBe(30000 + PERSIST_DELAY_MS);
    expect(writes.at(-1)?.side).toBe(40);
    vi.advanceTimersByTime(PERSIST_MAX_WAIT_MS);
    expect(writes.at(-1)?.at).toBe(30000 + PERSIST_DELAY_MS);
  });

  it("restores a stored edit, and a reset brings the preset back", () => {
    const first = setup([A], A.id);
    first.controller.doAction(Actions.adjustWeights("node-root", [10, 80, 10]));
    vi.advanceTimersByTime(PERSIST_DELAY_MS);

    const second = setup([A], A.id);
    expect(weightsOf(second.controller.getLayoutModel())).toEqual([10, 80, 10]);

    second.controller.doAction(Actions.adjustWeights("node-root", [20, 60, 20]));
    second.controller.resetToModePreset("node");
    vi.advanceTimersByTime(PERSIST_DELAY_MS * 2);
    expect(weightsOf(second.controller.getLayoutModel())).toEqual([22.369964802502935, 55.26007039499413, 22.369964802502935]);
    expect(readBuiltinLayouts().node).toBeUndefined();
  });

  it("keeps a custom layout's edits out of built-in storage", () => {
    const { controller } = setup([A], A.id);
    vi.advanceTimersByTime(PERSIST_DELAY_MS);
    window.localStorage.removeItem(BUILTIN_LAYOUTS_KEY);
    controller.applyLayoutModel({
      layout: { type: "row", children: [{ type: "tabset", id: "only", children: [{ type: "tab", id: "logs", component: "logs" }] }] },
    });
    controller.doAction(Actions.selectTab("logs"));
    vi.advanceTimersByTime(PERSIST_DELAY_MS * 2);
    expect(window.localStorage.getItem(BUILTIN_LAYOUTS_KEY)).toBeNull();
  });

  it("ignores a storage that refuses to write", () => {
    const { controller } = setup([A], A.id);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    controller.doAction(Actions.adjustWeights("node-root", [30, 40, 30]));
    expect(() => vi.advanceTimersByTime(PERSIST_DELAY_MS)).not.toThrow();
    expect(weightsOf(controller.getLayoutModel())).toEqual([30, 40, 30]);
  });
});
