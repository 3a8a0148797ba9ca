import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useWorkflowGraphStore } from "../graphStore";
import { isValidConnection } from "../nodeTypes";
import { graphEdge, graphNode } from "../testing/graph";
import { groupWirePath, useOutputGroupDrag } from "./outputGroupDrag";

const graph = () => useWorkflowGraphStore.getState();
let fixture: HTMLElement;

/** A handle element as the canvas draws it. */
function handle(nodeId: string, handleId: string, type: "source" | "target", at: { x: number; y: number }): HTMLElement {
  const element = fixture.appendChild(document.createElement("div"));
  element.className = `react-flow__handle ${type}`;
  element.dataset.nodeid = nodeId;
  element.dataset.handleid = handleId;
  element.getBoundingClientRect = () => new DOMRect(at.x - 4, at.y - 4, 8, 8);
  return element;
}

function mouse(type: string, target: EventTarget, x = 0, y = 0): MouseEvent {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

// Three wires leave the image input; the image-to-video node takes one of
// them into its own source.
beforeEach(() => {
  fixture = document.body.appendChild(document.createElement("div"));
  useWorkflowGraphStore.setState({
    nodes: [
      graphNode("in", "image_input"),
      graphNode("a", "image_output"),
      graphNode("b", "image_output"),
      graphNode("i2v", "image_to_video"),
    ],
    edges: [
      graphEdge("to-a", "in", "image", "a", "image"),
      graphEdge("to-b", "in", "image", "b", "image"),
      graphEdge("to-i2v", "in", "image", "i2v", "source"),
    ],
    selectedNodeId: null,
    workflowDefaults: {},
  });
  handle("a", "image", "target", { x: 400, y: 100 });
  handle("b", "image", "target", { x: 400, y: 200 });
  handle("i2v", "source", "target", { x: 400, y: 300 });
});

afterEach(async () => {
  fixture.remove();
  // The menu of the releasing click comes after the mouse up; its guard goes a task later.
  await new Promise((resolve) => setTimeout(resolve, 0));
});

const start = { clientX: 10, clientY: 20, nodeId: "in", handleId: "image" };
const sources = () => graph().edges.map((edge) => [edge.id, `${edge.source}.${edge.sourceHandle}`]);

describe("the output group drag", () => {
  it("draws a wire to every target, moves the valid ones onto the output it is released on, and opens no menu", () => {
    const { result } = renderHook(() => useOutputGroupDrag(() => null));
    act(() => result.current.startOutputGroupDrag(start));
    expect(result.current.outputGroupDrag?.edgeIds).toEqual(["to-a", "to-b", "to-i2v"]);
    expect(result.current.outputGroupDrag?.targets).toEqual([
      { edgeId: "to-a", x: 400, y: 100 },
      { edgeId: "to-b", x: 400, y: 200 },
      { edgeId: "to-i2v", x: 400, y: 300 },
    ]);

    // Which wires may move is the graph's rule; the drag moves exactly those.
    const movesToOwnOutput = isValidConnection(graph().nodes, graph().edges, {
      source: "i2v",
      sourceHandle: "lastFrame",
      target: "i2v",
      targetHandle: "source",
    });
    const lastFrame = handle("i2v", "lastFrame", "source", { x: 600, y: 50 });
    const inner = lastFrame.appendChild(document.createElement("span"));
    mouse("mousemove", inner, 590, 55);
    expect(result.current.outputGroupDrag?.pointer).toEqual({ x: 590, y: 55 });
    expect(result.current.outputGroupDrag?.dropTarget).toEqual({ nodeId: "i2v", handleId: "lastFrame" });
    expect(mouse("contextmenu", inner).defaultPrevented).toBe(true);
    expect(mouse("mouseup", inner, 590, 55).defaultPrevented).toBe(true);

    expect(sources()).toEqual([
      ["to-a", "i2v.lastFrame"],
      ["to-b", "i2v.lastFrame"],
      ["to-i2v", movesToOwnOutput ? "i2v.lastFrame" : "in.image"],
    ]);
    expect(result.current.outputGroupDrag).toBeNull();
  });

  it("removes every wire of the port when released on the empty canvas", () => {
    const { result } = renderHook(() => useOutputGroupDrag(() => null));
    act(() => result.current.startOutputGroupDrag(start));
    mouse("mousemove", document.body, 300, 300);
    expect(result.current.outputGroupDrag?.dropTarget).toBeNull();
    mouse("mouseup", document.body, 300, 300);
    expect(graph().edges).toEqual([]);
  });

  it("does not start from an output without wires", () => {
    const { result } = renderHook(() => useOutputGroupDrag(() => null));
    act(() => result.current.startOutputGroupDrag({ ...start, nodeId: "i2v", handleId: "video" }));
    expect(result.current.outputGroupDrag).toBeNull();
    expect(mouse("contextmenu", document.body).defaultPrevented).toBe(false);
  });

  it("bends each wire through the horizontal middle between pointer and target", () => {
    expect(groupWirePath({ x: 0, y: 10 }, { x: 100, y: 50 })).toBe("M 0 10 C 50 10, 50 50, 100 50");
  });
});
