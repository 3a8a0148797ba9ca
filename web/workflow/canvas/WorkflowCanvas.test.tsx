import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import {
  endGraphDrag,
  GRAPH_DRAG_TYPE,
  type GraphEdge,
  type GraphNode,
  type OutputAsset,
  setActiveWorkflowPath,
  setActiveWorkflowPathProvider,
} from "../../model";
import { useOutputsStore } from "../../outputs";
import { STATUS_MESSAGE_EVENT, useSettingsStore } from "../../shell";
import { type TimelineOutputDrop, UNCONNECTED_TIMELINE } from "../../timeline";
import { connectWorkflowPorts } from "../ports";
import { destinationOf, type HostMock } from "../../test/hostMock";
import { clearNodeClipboard, useWorkflowGraphStore } from "../graphStore";
import { graphEdge, graphNode } from "../testing/graph";
import { TEST_WORKFLOW_PATH as FLOW, installWorkflowHost } from "../testing/workflowHost";
import { CANVAS_VIEW, installCanvasLayout, renderCanvasIn } from "./testing/canvasLayout";
import { WorkflowPanel } from "./WorkflowPanel";
import { endReconnect, sendWireToTimeline } from "./wireDrags";
import { connectWorkflowCollaboratorsPerTest } from "../testing/collaborators";

connectWorkflowCollaboratorsPerTest();

installCanvasLayout();

let host: HostMock;
let statuses: string[];
const onStatus = (event: Event) => statuses.push((event as CustomEvent<{ message: string }>).detail.message);

const graph = () => useWorkflowGraphStore.getState();
const sized = (node: GraphNode, width = 268, height = 300): GraphNode => ({ ...node, width, height, measured: { width, height } });

function loadGraph(nodes: GraphNode[], edges: GraphEdge[] = []): void {
  useWorkflowGraphStore.setState({ nodes, edges, selectedNodeId: null, workflowDefaults: {} });
}

const renderCanvas = () => renderCanvasIn(<WorkflowPanel />);

function press(target: Element, key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

/** A transfer as a browser hands it to drop handlers. */
function transferOf(files: File[], data: Record<string, string> = {}): DataTransfer {
  const types = [...Object.keys(data), ...(files.length > 0 ? ["Files"] : [])];
  return {
    types,
    files: Object.assign([...files], { item: (index: number) => files[index] ?? null }) as unknown as FileList,
    items: files.map((file) => ({ kind: "file", type: file.type, getAsFile: () => file })) as unknown as DataTransferItemList,
    getData: (type: string) => data[type] ?? "",
    setData: () => undefined,
    dropEffect: "none",
    effectAllowed: "all",
  } as unknown as DataTransfer;
}

const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71])], name, { type: "image/png" });
const graphData = (payload: unknown) => ({ [GRAPH_DRAG_TYPE]: JSON.stringify(payload) });

/** A drag event with its pointer: jsdom has no DragEvent of its own. */
function dragEvent(type: string, transfer: DataTransfer | null, x: number, y: number, relatedTarget?: EventTarget): Event {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, relatedTarget });
  Object.defineProperty(event, "dataTransfer", { value: transfer });
  return event;
}

async function drop(target: Element, transfer: DataTransfer, x = 100, y = 100): Promise<void> {
  await act(async () => {
    target.dispatchEvent(dragEvent("drop", transfer, x, y));
  });
}

beforeEach(() => {
  host = installWorkflowHost();
  loadGraph([]);
  useSettingsStore.setState({ snapToGrid: false, showGrid: true });
  clearNodeClipboard();
  statuses = [];
  window.addEventListener(STATUS_MESSAGE_EVENT, onStatus);
});

afterEach(() => {
  window.removeEventListener(STATUS_MESSAGE_EVENT, onStatus);
  setActiveWorkflowPath(null);
  setActiveWorkflowPathProvider(null);
  endGraphDrag();
  document.querySelectorAll('[aria-modal="true"]').forEach((element) => element.remove());
});

describe("copy and paste keys", () => {
  it("copies only with a selection, and only then keeps the key from the rest of the page", async () => {
    loadGraph([sized(graphNode("a", "image_input"))]);
    const { pane } = await renderCanvas();
    fireEvent.pointerDown(pane);
    let reachedPage = 0;
    const count = () => (reachedPage += 1);
    window.addEventListener("keydown", count);
    try {
      const idle = press(pane, "c", { ctrlKey: true });
      expect([idle.defaultPrevented, reachedPage]).toEqual([false, 1]);

      act(() => graph().selectNode("a"));
      const copying = press(pane, "c", { ctrlKey: true });
      expect([copying.defaultPrevented, reachedPage]).toEqual([true, 1]);
      expect(press(pane, "v", { metaKey: true }).defaultPrevented).toBe(true);
      expect(graph().nodes).toHaveLength(2);
    } finally {
      window.removeEventListener("keydown", count);
    }
  });

  it.each([
    ["the focus is in a text field", "text"],
    ["an aria-modal element is open", "modal"],
    ["the last press landed outside the canvas", "outside"],
  ])("does not paste when %s", async (_case, situation) => {
    loadGraph([{ ...sized(graphNode("a", "image_input")), selected: true }]);
    const { pane, shell } = await renderCanvas();
    fireEvent.pointerDown(pane);
    press(pane, "c", { ctrlKey: true });

    let target: Element = pane;
    if (situation === "text") {
      target = shell.appendChild(document.createElement("textarea"));
    } else if (situation === "modal") {
      document.body.appendChild(Object.assign(document.createElement("div"), { role: "dialog" })).setAttribute("aria-modal", "true");
    } else {
      fireEvent.pointerDown(document.body);
    }
    const event = press(target, "v", { ctrlKey: true });
    expect(event.defaultPrevented).toBe(false);
    expect(graph().nodes).toHaveLength(1);
  });

  it.each([
    ["wider than the view minus 48 px fits the view to it", 20, true],
    ["that leaves 48 px of room keeps the view", -20, false],
  ])("a pasted group %s", async (_case, overMargin, fits) => {
    // The canvas fits its view once, to the graph it first shows.
    loadGraph([sized(graphNode("seed", "image_input"), 100, 100)]);
    const { pane, container } = await renderCanvas();
    const viewport = container.querySelector(".react-flow__viewport") as HTMLElement;
    await waitFor(() => expect(viewport.style.transform).not.toBe("translate(0px,0px) scale(1)"));
    const zoom = Number(/scale\(([^)]+)\)/.exec(viewport.style.transform)?.[1]);
    const groupWidth = CANVAS_VIEW.width / zoom - 48 + overMargin;
    const left = sized(graphNode("a", "image_input", {}, { x: 0, y: 0 }), 100, 100);
    const right = sized(graphNode("b", "image_output", {}, { x: groupWidth - 100, y: 0 }), 100, 100);
    act(() => loadGraph([{ ...left, selected: true }, { ...right, selected: true }]));
    fireEvent.pointerDown(pane);
    press(pane, "c", { ctrlKey: true });
    const before = viewport.style.transform;
    expect(press(pane, "v", { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(graph().nodes).toHaveLength(4);
    if (fits) await waitFor(() => expect(viewport.style.transform).not.toBe(before));
    else expect(viewport.style.transform).toBe(before);
  });

  it("deletes the selection with Delete and never with Backspace", async () => {
    loadGraph([{ ...sized(graphNode("a", "image_input")), selected: true }]);
    const { pane } = await renderCanvas();
    fireEvent.pointerDown(pane);
    expect(press(pane, "Backspace").defaultPrevented).toBe(false);
    expect(graph().nodes).toHaveLength(1);
    expect(press(pane, "Delete").defaultPrevented).toBe(true);
    expect(graph().nodes).toHaveLength(0);
  });
});

describe("drops on the canvas", () => {
  it("makes one image input node per dropped image, 36 px apart, with its output in the store", async () => {
    const { pane } = await renderCanvas();
    await drop(pane, transferOf([png("a.png"), png("b.png"), png("c.png")]));
    await waitFor(() => expect(graph().nodes).toHaveLength(3));
    expect(graph().nodes.map((node) => [node.data.templateType, node.position.x, node.position.y])).toEqual([
      ["image_input", 100, 100],
      ["image_input", 136, 136],
      ["image_input", 172, 172],
    ]);
    expect(useOutputsStore.getState().outputs.map((output) => output.path).sort()).toEqual(
      ["a.png", "b.png", "c.png"].map((name) => `/w/Flow/inputs/${name}`),
    );
  });

  it.each([
    ["files", () => transferOf([png("a.png")])],
    ["a node template", () => transferOf([], graphData({ kind: "node-template", templateType: "image_input" }))],
  ])("adds nothing for %s released over a node", async (_case, transfer) => {
    const { shell } = await renderCanvas();
    const node = shell.querySelector(".react-flow__viewport-portal")?.appendChild(document.createElement("div")) as HTMLElement;
    node.className = "graph-node";
    await drop(node.appendChild(document.createElement("span")), transfer());
    expect(graph().nodes).toEqual([]);
    expect(host.callsOf("import_workflow_bytes")).toEqual([]);
  });

  it("snaps dropped nodes to the 24 px grid only while snapping is on", async () => {
    const template = transferOf([], graphData({ kind: "node-template", templateType: "text_input" }));
    const { pane } = await renderCanvas();
    await drop(pane, template, 100, 107);
    act(() => useSettingsStore.setState({ snapToGrid: true }));
    await drop(pane, template, 100, 107);
    // A canvas first shown empty keeps its view when nodes arrive.
    const [free, snapped] = graph().nodes.map((node) => node.position);
    expect(free).toEqual({ x: 100, y: 107 });
    expect(snapped).toEqual({ x: 96, y: 96 });
  });

  it("shows the ghost of a hovering drag and drops it when the drag leaves", async () => {
    const { pane, container } = await renderCanvas();
    const transfer = transferOf([], graphData({ kind: "node-template", templateType: "image_output" }));
    act(() => {
      pane.dispatchEvent(dragEvent("dragover", transfer, 40, 50));
    });
    const ghost = container.querySelector(".graph-drop-node-preview") as HTMLElement;
    expect(ghost.className).toBe("graph-drop-node-preview graph-node image");
    expect(ghost.style.transform).toBe("translate(40px,50px)");
    expect(container.querySelector(".canvas-shell")?.classList.contains("graph-drag-over")).toBe(true);
    act(() => {
      pane.dispatchEvent(dragEvent("dragleave", transfer, 900, 900, document.body));
    });
    expect(container.querySelector(".graph-drop-node-preview")).toBeNull();
  });

  describe("bad input", () => {
    it("adds nothing for dropped files of no media kind", async () => {
      const { pane } = await renderCanvas();
      await drop(pane, transferOf([new File(["x"], "notes.docx", { type: "application/msword" })]));
      expect(graph().nodes).toEqual([]);
      expect(host.calls.filter((call) => call.command.startsWith("import_"))).toEqual([]);
      expect(statuses).toEqual([]);
    });

    it("posts why a drop failed and adds no node, keeping the files already imported", async () => {
      const { pane } = await renderCanvas();
      setActiveWorkflowPath(null);
      await drop(pane, transferOf([png("a.png")]));
      await waitFor(() => expect(statuses).toEqual(["Workflow storage is unavailable."]));

      setActiveWorkflowPath(FLOW);
      host.reply("import_workflow_bytes", (call) => {
        setActiveWorkflowPath("/w/Other/Other.zvw");
        const [, name] = destinationOf(call, "x-workflow-import");
        return `/w/Flow/inputs/${name}`;
      });
      await drop(pane, transferOf([png("a.png"), png("b.png")]));
      await waitFor(() => expect(statuses).toHaveLength(2));
      expect(statuses[1]).toBe("Workflow changed during import.");
      expect(host.callsOf("import_workflow_bytes")).toHaveLength(2);
      expect(host.calls.some((call) => call.command.startsWith("delete"))).toBe(false);
      expect(graph().nodes).toEqual([]);
      expect(useOutputsStore.getState().outputs).toEqual([]);
    });

    it.each([
      ["an unknown template", { kind: "node-template", templateType: "no_such_node" }],
      ["an unknown output", { kind: "output", outputId: "gone" }],
    ])("ignores %s without a message", async (_case, payload) => {
      const { pane } = await renderCanvas();
      await drop(pane, transferOf([], graphData(payload)));
      expect(graph().nodes).toEqual([]);
      expect(statuses).toEqual([]);
    });
  });
});

describe("wire ends", () => {
  const wired = () => {
    loadGraph(
      [graphNode("in", "image_input"), graphNode("a", "image_output"), graphNode("b", "image_output")],
      [graphEdge("e", "in", "image", "a", "image")],
    );
  };

  // The engine starts a text selection on a press it may handle itself, and
  // stretches it over every prompt a wire drag crosses.
  it("starts no text selection from a press on a handle, and takes the focus from the prompt being typed in", async () => {
    loadGraph([sized(graphNode("words", "text_input")), sized(graphNode("shown", "image_output"), 268, 300)]);
    const { shell } = await renderCanvas();
    const prompt = await waitFor(() => shell.querySelector<HTMLTextAreaElement>("#prompt-words") ?? Promise.reject(new Error("no prompt")));
    /** Whether a press there had its default action withheld. */
    const pressOn = (target: Element, button = 0) => !fireEvent.mouseDown(target, { button });
    const output = shell.querySelector('.react-flow__handle.source[data-nodeid="words"]')!;
    const input = shell.querySelector('.react-flow__handle.target[data-nodeid="shown"]')!;
    prompt.focus();
    expect(pressOn(output)).toBe(true);
    expect(document.activeElement).not.toBe(prompt);
    expect(pressOn(input)).toBe(true);
    // Presses elsewhere keep their own meaning: placing the caret, the menu of the right button.
    expect(pressOn(prompt)).toBe(false);
    prompt.focus();
    expect(pressOn(output, 2)).toBe(false);
    expect(document.activeElement).toBe(prompt);
  });

  it("moves an edge end released on a valid handle and removes one released anywhere else", () => {
    wired();
    const [edge] = graph().edges as [GraphEdge];
    graph().onReconnect(edge, { source: "in", sourceHandle: "image", target: "b", targetHandle: "image" });
    endReconnect(edge, true);
    expect(graph().edges.map((moved) => [moved.source, moved.target])).toEqual([["in", "b"]]);
    endReconnect(graph().edges[0] as GraphEdge, null);
    expect(graph().edges).toEqual([]);
  });

  it.each([
    ["the port's first output id", ["out-1", "out-2"], "out-1"],
    ["no output id when the port has none", [], undefined],
  ])("a wire released over the timeline sends %s", (_case, outputIds, expected) => {
    const outputs = outputIds.map((id) => ({ id, kind: "image", name: id }) as OutputAsset);
    const node = graphNode("in", "image_input", {
      run: { status: "completed", outputAssetIds: outputIds } as GraphNode["data"]["run"],
    });
    const dock = document.body.appendChild(document.createElement("div"));
    dock.className = "timeline-dock";
    const track = dock.appendChild(document.createElement("div"));
    const sent: TimelineOutputDrop[] = [];
    const disconnect = connectWorkflowPorts({ timeline: { ...UNCONNECTED_TIMELINE, dropOutput: (drop) => sent.push(drop) } });
    try {
      const release = new MouseEvent("mouseup", { clientX: 300, clientY: 700 });
      Object.defineProperty(release, "target", { value: track });
      expect(sendWireToTimeline(release, node, "image", outputs)).toBe(true);
      const elsewhere = new MouseEvent("mouseup", { clientX: 10, clientY: 10 });
      Object.defineProperty(elsewhere, "target", { value: document.body });
      expect(sendWireToTimeline(elsewhere, node, "image", outputs)).toBe(false);
      expect(sent).toEqual([expected === undefined ? { clientX: 300, clientY: 700 } : { clientX: 300, clientY: 700, outputId: expected }]);
    } finally {
      disconnect();
      dock.remove();
    }
  });
});

describe("workflow actions menu", () => {
  it("marks Show All Node Prompts inactive for an empty graph and shows 4k as 4K", async () => {
    await renderCanvas();
    fireEvent.click(screen.getByRole("button", { name: "Workflow actions" }));
    const menu = screen.getByRole("menu");
    expect(within(menu).getByRole("menuitemcheckbox", { name: "Show All Node Prompts" }).getAttribute("aria-checked")).toBe("false");
    fireEvent.click(within(menu).getByRole("menuitem", { name: /Default Resolution/ }));
    fireEvent.click(within(menu).getByRole("menuitemradio", { name: "4K" }));
    expect(graph().workflowDefaults.resolution).toBe("4k");
    expect(within(menu).getByRole("menuitem", { name: /Default Resolution/ }).textContent).toBe("Default Resolution4K");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
