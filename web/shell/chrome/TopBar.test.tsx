import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  builtInLayout,
  LAYOUT_PROFILES_KEY,
  normalizeLayoutModel,
  useLayoutProfileStore,
  type WorkbenchMode,
} from "../workbench";
import { createLayoutProfile } from "../workbench/layoutProfiles";
import type { WorkflowService } from "../app/studioServices";
import { recordStatusLines, type StatusLineRecord } from "../app/testing/statusLines";
import { workflowStandIn } from "../app/testing/workflowStandIn";
import { fakeWorkbench } from "../workbench/testing/fakeWorkbench";
import { TopBar } from "./TopBar";

let statusLines: StatusLineRecord;
let statuses: string[] = [];

function renderTopBar(mode: WorkbenchMode = "node", workflow: WorkflowService | null = null) {
  const workbench = fakeWorkbench();
  const onModeChange = vi.fn();
  const view = render(
    <TopBar mode={mode} onModeChange={onModeChange} workbench={workbench} workflow={workflow}>
      <span className="account-stand-in">account</span>
    </TopBar>,
  );
  return { ...view, workbench, onModeChange };
}

beforeEach(() => {
  statusLines = recordStatusLines();
  statuses = statusLines.lines;
  useLayoutProfileStore.getState().load();
});

afterEach(() => {
  statusLines.stop();
});

describe("TopBar", () => {
  it("is the window's title bar, with the brand, the menus, the mode tabs and the account area", () => {
    const { container } = renderTopBar();
    const bar = container.querySelector("header.top-bar") as HTMLElement;
    expect(bar.getAttribute("data-zuvi-drag-region")).toBe("deep");
    expect(within(bar).getByText("ZUVI Studio").classList.contains("brand-name")).toBe(true);
    const toolbar = screen.getByRole("navigation", { name: "Project, workflow, and layout commands" });
    expect(toolbar.classList.contains("command-toolbar")).toBe(true);
    expect(within(toolbar).getAllByRole("button").map((button) => button.textContent)).toEqual(["Workflow", "Layout"]);
    const modes = screen.getByRole("navigation", { name: "Workspace modes" });
    expect(within(modes).getAllByRole("button").map((button) => [button.textContent, button.className])).toEqual([
      ["Hybrid", "mode-tab"],
      ["Node", "mode-tab active"],
      ["Edit", "mode-tab"],
    ]);
    expect(within(modes).getByText("Edit").getAttribute("title")).toBe("Preview and timeline first, for editing video.");
    expect(bar.querySelector(".top-bar-right .account-stand-in")).not.toBeNull();
  });

  it("opens a menu panel that never moves the window and closes it on Escape or a press outside", () => {
    renderTopBar();
    const trigger = screen.getByRole("button", { name: "Workflow" });
    fireEvent.click(trigger);
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    const panel = screen.getByRole("menu");
    expect(panel.classList.contains("toolbar-menu-panel")).toBe(true);
    expect(panel.getAttribute("data-zuvi-drag-region")).toBe("false");
    expect(within(panel).getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
      "New WorkflowOpen a blank workflow document",
      "Open WorkflowOpen a workflow from the local folder",
      "Save WorkflowSave the active workflow graph",
      "Save Workflow As…Save an independent copy with its media",
    ]);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(trigger);
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows each workflow command's status text without the workflow subsystem", () => {
    renderTopBar();
    fireEvent.click(screen.getByRole("button", { name: "Workflow" }));
    fireEvent.click(screen.getByRole("menuitem", { name: /New Workflow/ }));
    expect(statuses).toEqual(["Workflow create requested"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("runs the workflow operation of each command, and shows a failed one on the status line", async () => {
    const workflow = workflowStandIn();
    renderTopBar("node", workflow);
    const choose = (name: RegExp) => {
      fireEvent.click(screen.getByRole("button", { name: "Workflow" }));
      fireEvent.click(screen.getByRole("menuitem", { name }));
    };
    choose(/^New Workflow/);
    choose(/^Open Workflow/);
    choose(/^Save Workflow As/);
    expect(workflow.newWorkflowTab).toHaveBeenCalledTimes(1);
    expect(workflow.openWorkflowFromDisk).toHaveBeenCalledTimes(1);
    expect(workflow.saveActiveWorkflowAs).toHaveBeenCalledTimes(1);
    expect(workflow.saveActiveWorkflow).not.toHaveBeenCalled();
    expect(statuses).toEqual([]);

    vi.mocked(workflow.saveActiveWorkflow).mockRejectedValueOnce(new Error("Workflow storage is unavailable."));
    fireEvent.click(screen.getByRole("button", { name: "Workflow" }));
    const save = screen.getByRole("menuitem", { name: /^Save Workflow(?! As)/ });
    await act(async () => fireEvent.click(save));
    expect(workflow.saveActiveWorkflow).toHaveBeenCalledTimes(1);
    expect(statuses).toEqual(["Workflow storage is unavailable."]);
  });

  it("marks the Layout trigger with a chosen profile until a mode tab is pressed", () => {
    const profile = createLayoutProfile("Mine", normalizeLayoutModel(builtInLayout("edit", [], null)));
    window.localStorage.setItem(LAYOUT_PROFILES_KEY, JSON.stringify([profile]));
    useLayoutProfileStore.getState().load();
    const { workbench, onModeChange } = renderTopBar();

    fireEvent.click(screen.getByRole("button", { name: "Layout" }));
    const menu = screen.getByRole("menu");
    expect(within(menu).getByText("Saved layouts").classList.contains("toolbar-menu-heading")).toBe(true);
    const choice = within(menu).getByRole("menuitemradio", { name: "Mine" });
    expect(choice.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(choice);

    expect(workbench.current.applyLayoutModel).toHaveBeenCalledWith(profile.model);
    const trigger = document.querySelector(".toolbar-menu-trigger.in-use") as HTMLElement;
    expect(trigger.textContent).toBe("Mine");
    expect(trigger.getAttribute("title")).toBe("Layout: Mine");
    expect(document.querySelector(".mode-tab.active")).toBeNull();
    expect(statuses.at(-1)).toBe("Custom layout loaded: Mine");

    fireEvent.click(screen.getByRole("button", { name: "Node" }));
    expect(workbench.current.showModeLayout).toHaveBeenCalledWith("node");
    expect(onModeChange).toHaveBeenCalledWith("node");
    expect(document.querySelector(".toolbar-menu-trigger.in-use")).toBeNull();
    expect(screen.getByRole("button", { name: "Node" }).className).toBe("mode-tab active");
    expect(statuses.at(-1)).toBe("Built-in layout loaded: Node");
  });

  it("saves a layout as the current mode's name", () => {
    const prompt = vi.spyOn(window, "prompt").mockReturnValue(null);
    renderTopBar("hybrid");
    fireEvent.click(screen.getByRole("button", { name: "Layout" }));
    fireEvent.click(screen.getByRole("menuitem", { name: /Save Layout As/ }));
    expect(prompt).toHaveBeenCalledWith("Save custom layout as", "Hybrid Layout");
    expect(statuses.at(-1)).toBe("Layout save cancelled");
  });
});
