import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { defaultShortcuts } from "../shortcuts/shortcuts";
import type { WorkflowCommands } from "./seams";
import { useStudioShortcuts, type StudioShortcutsInput } from "./useStudioShortcuts";

function commandsWith(selected: { id: string; title: string } | null): WorkflowCommands {
  return {
    switchWorkflow: vi.fn(),
    closeWorkflowTab: vi.fn(),
    saveActiveWorkflow: vi.fn(),
    newWorkflowTab: vi.fn(),
    runAllNodes: vi.fn(),
    selectedNode: () => selected,
    runNodePreview: vi.fn(),
    toggleNodePromptVisibility: vi.fn(),
  };
}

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
  const commands = commandsWith({ id: "node-1", title: "Image Gen" });
  const setStatus = vi.fn();
  const props: StudioShortcutsInput = {
    enabled: true,
    blocked: false,
    bindings: { ...defaultShortcuts },
    commands,
    setStatus,
    ...overrides,
  };
  const view = render(<Harness {...props} />);
  const canvas = view.getByTestId("canvas");
  const prompt = view.getByLabelText("prompt");
  return { commands, setStatus, view, canvas, prompt, props };
}

describe("studio shortcuts", () => {
  it("saves from anywhere, but leaves the other commands to text fields", () => {
    const { commands, prompt, canvas, setStatus } = setup();
    expect(fireEvent.keyDown(prompt, { key: "s", ctrlKey: true })).toBe(false);
    expect(commands.saveActiveWorkflow).toHaveBeenCalledTimes(1);

    for (const key of ["n", "r", "Enter", "p"]) fireEvent.keyDown(prompt, { key, ctrlKey: true });
    expect(commands.newWorkflowTab).not.toHaveBeenCalled();
    expect(commands.runAllNodes).not.toHaveBeenCalled();
    expect(commands.runNodePreview).not.toHaveBeenCalled();

    fireEvent.keyDown(canvas, { key: "n", ctrlKey: true });
    expect(commands.newWorkflowTab).toHaveBeenCalledTimes(1);
    expect(setStatus).toHaveBeenLastCalledWith("New workflow tab opened");
    fireEvent.keyDown(canvas, { key: "Enter", ctrlKey: true });
    expect(commands.runNodePreview).toHaveBeenCalledWith("node-1");
    expect(setStatus).toHaveBeenLastCalledWith("Running Image Gen");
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
    const commands = commandsWith(null);
    const { canvas } = setup({ commands, bindings: { ...defaultShortcuts, runWorkflow: "Ctrl+Shift+R" } });
    fireEvent.keyDown(canvas, { key: "r", ctrlKey: true });
    expect(commands.runAllNodes).not.toHaveBeenCalled();
    fireEvent.keyDown(canvas, { key: "R", ctrlKey: true, shiftKey: true });
    expect(commands.runAllNodes).toHaveBeenCalledTimes(1);
    expect(fireEvent.keyDown(canvas, { key: "Enter", ctrlKey: true })).toBe(true);
  });
});
