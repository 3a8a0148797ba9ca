import { act, fireEvent, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { defaultShortcuts } from "../shortcuts/shortcuts";
import { INITIAL_STATUS_MESSAGE, useStatusLineStore } from "./statusLineStore";
import { currentStatusLine } from "./testing/statusLines";
import { workflowStandIn } from "./testing/workflowStandIn";
import { useStudioShortcuts, type StudioShortcutsInput } from "./useStudioShortcuts";

const status = currentStatusLine;

beforeEach(() => useStatusLineStore.setState({ message: INITIAL_STATUS_MESSAGE }));

function Harness(props: StudioShortcutsInput) {
  useStudioShortcuts(props);
  return (
    <div>
      <input aria-label="prompt" />
      <dialog open>
        <button type="button">inside dialog</button>
      </dialog>
      <span data-testid="canvas">canvas</span>
    </div>
  );
}

function setup(overrides: Partial<StudioShortcutsInput> = {}) {
  const props: StudioShortcutsInput = {
    enabled: true,
    blocked: false,
    bindings: { ...defaultShortcuts },
    workflow: workflowStandIn({ id: "node-1", title: "Image Gen" }),
    ...overrides,
  };
  const view = render(<Harness {...props} />);
  const canvas = view.getByTestId("canvas");
  const prompt = view.getByLabelText("prompt");
  const commands = props.workflow ?? workflowStandIn();
  return { commands, view, canvas, prompt, props };
}

describe("studio shortcuts", () => {
  it("saves from anywhere, but leaves the other commands to text fields", () => {
    const { commands, prompt, canvas } = setup();
    expect(fireEvent.keyDown(prompt, { key: "s", ctrlKey: true })).toBe(false);
    expect(commands.saveActiveWorkflow).toHaveBeenCalledTimes(1);

    for (const key of ["n", "r", "Enter", "p"]) fireEvent.keyDown(prompt, { key, ctrlKey: true });
    expect(commands.newWorkflowTab).not.toHaveBeenCalled();
    expect(commands.runAllNodes).not.toHaveBeenCalled();
    expect(commands.runNodePreview).not.toHaveBeenCalled();

    fireEvent.keyDown(canvas, { key: "n", ctrlKey: true });
    expect(commands.newWorkflowTab).toHaveBeenCalledTimes(1);
    expect(status()).toBe("New workflow tab opened");
    fireEvent.keyDown(canvas, { key: "Enter", ctrlKey: true });
    expect(commands.runNodePreview).toHaveBeenCalledWith("node-1");
    expect(status()).toBe("Running Image Gen");
    fireEvent.keyDown(canvas, { key: "p", ctrlKey: true, shiftKey: true });
    expect(commands.toggleNodePromptVisibility).not.toHaveBeenCalled();
    fireEvent.keyDown(canvas, { key: "p", ctrlKey: true });
    expect(commands.toggleNodePromptVisibility).toHaveBeenCalledWith("node-1");
  });

  it("stays silent while blocked, inside an open dialog, and for the canvas's own keys", () => {
    const { commands, canvas, view, props } = setup({ blocked: true });
    fireEvent.keyDown(canvas, { key: "s", ctrlKey: true });
    expect(commands.saveActiveWorkflow).not.toHaveBeenCalled();

    view.rerender(<Harness {...props} blocked={false} />);
    fireEvent.keyDown(view.getByText("inside dialog"), { key: "s", ctrlKey: true });
    expect(commands.saveActiveWorkflow).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(canvas, { key: "c", ctrlKey: true })).toBe(true);
    expect(fireEvent.keyDown(canvas, { key: "Delete" })).toBe(true);
  });

  it("follows rebound keys and skips node commands without a selection", () => {
    const commands = workflowStandIn(null);
    const { canvas } = setup({ workflow: commands, bindings: { ...defaultShortcuts, runWorkflow: "Ctrl+Shift+R" } });
    fireEvent.keyDown(canvas, { key: "r", ctrlKey: true });
    expect(commands.runAllNodes).not.toHaveBeenCalled();
    fireEvent.keyDown(canvas, { key: "R", ctrlKey: true, shiftKey: true });
    expect(commands.runAllNodes).toHaveBeenCalledTimes(1);
    expect(fireEvent.keyDown(canvas, { key: "Enter", ctrlKey: true })).toBe(true);
  });

  it("shows a save that fails on the status line, thrown or rejected", async () => {
    const workflow = workflowStandIn();
    const { canvas } = setup({ workflow });
    vi.mocked(workflow.saveActiveWorkflow).mockRejectedValueOnce(new Error("Workflow storage is unavailable."));
    await act(async () => {
      fireEvent.keyDown(canvas, { key: "s", ctrlKey: true });
    });
    expect(status()).toBe("Workflow storage is unavailable.");
    vi.mocked(workflow.saveActiveWorkflow).mockImplementationOnce(() => {
      throw "Save refused";
    });
    fireEvent.keyDown(canvas, { key: "s", ctrlKey: true });
    expect(status()).toBe("Save refused");
  });
});
