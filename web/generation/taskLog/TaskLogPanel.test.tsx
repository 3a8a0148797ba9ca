import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { i18n } from "../../i18n";
import type { NodeRun, OutputAsset } from "../../model";
import { outputRecords, useOutputsStore } from "../../outputs";
import { recordStatusPosts } from "../../shell/app/testing/statusLines";
import { installHostMock } from "../../test/hostMock";
import { connectGenerationPorts } from "../ports";
import { TaskLogPanel } from "./TaskLogPanel";
import { useTaskLogStore } from "./taskLogStore";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");
const iso = (seconds: number) => new Date(T0 + seconds * 1000).toISOString();

const localVideo: OutputAsset = {
  id: "out-local",
  kind: "video",
  name: "clip.mp4",
  path: "/w/Flow/outputs/clip.mp4",
  url: "asset://localhost/w/Flow/outputs/clip.mp4",
};
const cloudImage: OutputAsset = { id: "out-cloud", kind: "image", name: "still.png", thumbnailUrl: "https://cdn.example/still-thumb.png" };

function record(nodeId: string, run: NodeRun, executor: { kind: string; model?: string; workflow?: string } = { kind: "zuviTask", workflow: "t2i_general_quality_b" }) {
  useTaskLogStore.getState().recordUpdate({ nodeId, nodeTitle: `Node ${nodeId}` }, { request: { executor }, run: { startedAt: iso(0), ...run } });
}

/** The four runs of a busy session, oldest first, so the log lists them newest first. */
function recordFourRuns() {
  record("n1", { status: "completed", taskId: "run-done", finishedAt: iso(42), outputAssetIds: ["out-local"], remoteTaskId: "remote-4" }, { kind: "externalVideo", model: "veo3" });
  record("n2", { status: "failed", taskId: "run-broke", finishedAt: iso(3), errorCode: "INSUFFICIENT_CREDITS", error: "402", remoteTaskId: "remote-3" });
  record("n3", { status: "processing", taskId: "run-fetch", remoteStatus: "LOCAL_DOWNLOADING", download: { receivedBytes: 42, totalBytes: 100 } });
  record("n4", { status: "queued", taskId: "run-wait", queuePosition: 1, queueTotal: 4 });
}

const rowOf = (name: string): HTMLElement => {
  const row = screen.getByText(name).closest<HTMLElement>(".task-item");
  if (row === null) throw new Error(`no row ${name}`);
  return row;
};

const menu = () => document.querySelector<HTMLElement>(".project-context-menu");
const menuItems = () => [...document.querySelectorAll<HTMLElement>(".project-context-menu [role=menuitem]")].map((item) => item.textContent);

let clipboardText: string[];
// The canvas as the composition root connects it: the nodes of the open graph and the one selected.
const graphNodes = new Set(["n1", "n2", "n3", "n4", "n5"]);
let selectedNodeId: string | null;
let disconnectGraph: () => void;

beforeEach(() => {
  vi.useFakeTimers({ now: T0 + 10_000, toFake: ["Date"] });
  clipboardText = [];
  const clipboard = { writeText: vi.fn(async (text: string) => void clipboardText.push(text)) };
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
  useOutputsStore.setState({ outputs: [localVideo, cloudImage], selectedOutput: null, selectedOutputId: null });
  selectedNodeId = null;
  disconnectGraph = connectGenerationPorts({
    selectGraphNode: (nodeId) => graphNodes.has(nodeId) && ((selectedNodeId = nodeId), true),
    outputs: outputRecords(),
  });
});

afterEach(async () => {
  disconnectGraph();
  useTaskLogStore.getState().clearAll();
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
  vi.useRealTimers();
  vi.restoreAllMocks();
  await i18n.changeLanguage("en");
});

describe("TaskLogPanel", () => {
  it("says there is no history, with nothing to clear", () => {
    render(<TaskLogPanel />);
    expect(screen.getByText("No task history").className).toBe("empty-state");
    expect(screen.queryByRole("button", { name: "Clear finished tasks" })).toBeNull();
  });

  it("shows each run's state, detail, duration and executor, newest first", () => {
    recordFourRuns();
    const { container } = render(<TaskLogPanel />);
    const rows = [...container.querySelectorAll(".task-list .task-item")];
    expect(rows.map((row) => row.className)).toEqual(["task-item queued", "task-item processing", "task-item failed", "task-item completed has-output"]);
    expect(rows.map((row) => row.querySelector(".task-item-detail")?.textContent)).toEqual([
      "Queued 1/4 - next in queue / Position 1 of 4 · next in queue / 10s / t2i_general_quality_b",
      "Downloading result... / 42% / 10s / t2i_general_quality_b",
      "Insufficient credits / Your balance is too low to run this node. Add credits and try again. / 3s / t2i_general_quality_b",
      "Completed / 1 output / 42s / veo3",
    ]);
    // The notice replaces the service's bare error text.
    expect(rowOf("Node n2").title).toBe("remote-3\nYour balance is too low to run this node. Add credits and try again.\nINSUFFICIENT_CREDITS");
  });

  it("names a row by its catalogue title in the interface language", async () => {
    useTaskLogStore.getState().recordUpdate(
      { nodeId: "n1", nodeTitle: "Stored title", definitionId: "zuvi.text.input" },
      { run: { status: "queued", taskId: "run-1", startedAt: iso(0) } },
    );
    useTaskLogStore.getState().recordUpdate(
      { nodeId: "n2", nodeTitle: "Gone from the catalogue", definitionId: "zuvi.nothing" },
      { run: { status: "queued", taskId: "run-2", startedAt: iso(0) } },
    );
    await act(() => i18n.changeLanguage("zh-Hant"));
    render(<TaskLogPanel />);
    const names = [...document.querySelectorAll(".task-item-name")].map((name) => name.textContent);
    expect(names[0]).toBe("Gone from the catalogue");
    expect(names[1]).not.toBe("Stored title");
    expect(names[1]).toMatch(/\p{Script=Han}/u);
  });

  it("selects the row's node and its output on a click, and nothing for a node no longer in the graph", () => {
    recordFourRuns();
    record("gone", { status: "completed", taskId: "run-gone", outputAssetIds: ["out-cloud"], finishedAt: iso(5) });
    render(<TaskLogPanel />);
    fireEvent.click(rowOf("Node gone"));
    expect(selectedNodeId).toBeNull();
    expect(useOutputsStore.getState().selectedOutputId).toBeNull();
    fireEvent.click(rowOf("Node n1"));
    expect(selectedNodeId).toBe("n1");
    expect(useOutputsStore.getState().selectedOutput).toBe(localVideo);
  });

  it("clears the finished runs and keeps the running ones", () => {
    recordFourRuns();
    render(<TaskLogPanel />);
    fireEvent.click(screen.getByRole("button", { name: "Clear finished tasks" }));
    expect([...document.querySelectorAll(".task-item-name")].map((name) => name.textContent)).toEqual(["Node n4", "Node n3"]);
  });
});

describe("the Task Log row menu", () => {
  function openMenuOf(name: string) {
    fireEvent.contextMenu(rowOf(name), { clientX: 120, clientY: 80 });
    const opened = menu();
    if (opened === null) throw new Error("no menu");
    return opened;
  }

  it.each<[string, OutputAsset[], string[]]>([
    ["an output with a file and only a local address", [localVideo], ["Select Node & Output", "Copy Task ID", "Reveal Output"]],
    ["a cloud output with a thumbnail address", [cloudImage], ["Select Node & Output", "Copy Task ID", "Open Remote URL"]],
    ["a run whose output the store does not hold", [], ["Select Node", "Copy Task ID"]],
  ])("offers only what %s allows", (_name, outputs, items) => {
    useOutputsStore.setState({ outputs });
    record("n1", { status: "completed", taskId: "run-1", finishedAt: iso(5), outputAssetIds: [outputs[0]?.id ?? "out-missing"] });
    render(<TaskLogPanel />);
    const opened = openMenuOf("Node n1");
    expect(opened.getAttribute("role")).toBe("menu");
    expect(opened.style.left).toBe("120px");
    expect(menuItems()).toEqual(items);
  });

  it("stays inside the window when opened near its bottom right corner, with the first action focused", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(DOMRect.fromRect({ width: 180, height: 90 }));
    recordFourRuns();
    render(<TaskLogPanel />);
    fireEvent.contextMenu(rowOf("Node n1"), { clientX: window.innerWidth - 20, clientY: window.innerHeight - 10 });
    const opened = menu() as HTMLElement;
    expect([opened.style.left, opened.style.top]).toEqual([`${window.innerWidth - 184}px`, `${window.innerHeight - 94}px`]);
    expect(document.activeElement?.textContent).toBe("Select Node & Output");
  });

  it("copies the run's own task id, not the service's", async () => {
    recordFourRuns();
    render(<TaskLogPanel />);
    openMenuOf("Node n1");
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy Task ID" }));
    expect(menu()).toBeNull();
    await waitFor(() => expect(clipboardText).toEqual(["run-done"]));
  });

  it("only logs a copy the clipboard refuses", async () => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("denied")) }, configurable: true });
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    recordFourRuns();
    render(<TaskLogPanel />);
    openMenuOf("Node n2");
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy Task ID" }));
    await waitFor(() => expect(logged).toHaveBeenCalledWith("[TaskLog] Failed to copy task id", expect.any(Error)));
    expect(screen.getAllByRole("button", { name: /Node/ })).toHaveLength(4);
  });

  it("opens the remote address and reveals the file through the desktop shell, and says why a reveal failed", async () => {
    const host = installHostMock();
    host.fail("reveal_output_file", "Output file does not exist.");
    const statusPosts = recordStatusPosts();
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    useOutputsStore.setState({ outputs: [localVideo, cloudImage] });
    record("n1", { status: "completed", taskId: "run-1", finishedAt: iso(5), outputAssetIds: ["out-cloud"] });
    record("n2", { status: "completed", taskId: "run-2", finishedAt: iso(5), outputAssetIds: ["out-local"] });
    render(<TaskLogPanel />);

    openMenuOf("Node n1");
    fireEvent.click(screen.getByRole("menuitem", { name: "Open Remote URL" }));
    await waitFor(() => expect(host.callsOf("open_external_url").map((call) => call.wire)).toEqual([{ url: "https://cdn.example/still-thumb.png" }]));

    openMenuOf("Node n2");
    fireEvent.click(screen.getByRole("menuitem", { name: "Reveal Output" }));
    await waitFor(() => expect(logged).toHaveBeenCalledWith("[TaskLog] Failed to reveal output", "Output file does not exist."));
    expect(statusPosts.lines).toEqual(["Output file does not exist."]);
    statusPosts.stop();
    expect(host.lastCall("reveal_output_file").wire).toEqual({ path: "/w/Flow/outputs/clip.mp4" });
    expect(menu()).toBeNull();
  });

  it("closes on Escape and on a press outside it, and selects like a click", () => {
    recordFourRuns();
    render(<TaskLogPanel />);
    openMenuOf("Node n1");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(menu()).toBeNull();

    openMenuOf("Node n1");
    fireEvent.pointerDown(menu() as HTMLElement);
    expect(menu()).not.toBeNull();
    fireEvent.pointerDown(document.body);
    expect(menu()).toBeNull();

    openMenuOf("Node n1");
    fireEvent.click(screen.getByRole("menuitem", { name: "Select Node & Output" }));
    expect(menu()).toBeNull();
    expect(selectedNodeId).toBe("n1");
    expect(useOutputsStore.getState().selectedOutputId).toBe("out-local");
  });
});
