import { describe, expect, it } from "vitest";

import type { GraphEdge } from "../../model";
import { shownEdgesOf } from "./canvasModel";
import { dropEffectOf } from "./useCanvasDrops";

const edge = (id: string): GraphEdge => ({ id, source: "a", target: "b", sourceHandle: "out", targetHandle: "in" }) as GraphEdge;

describe("the edges drawn during a group drag", () => {
  it("hides only the moving ones and keeps the rest as they are", () => {
    const edges = [edge("e1"), edge("e2"), edge("e3")];
    const shown = shownEdgesOf(edges, ["e2", "gone"]);
    expect(shown.map((candidate) => candidate.hidden === true)).toEqual([false, true, false]);
    expect(shown[0]).toBe(edges[0]);
    expect(edges[1]?.hidden).toBeUndefined();
  });

  it("are the graph's own list when nothing is dragged", () => {
    const edges = [edge("e1")];
    expect(shownEdgesOf(edges, null)).toBe(edges);
  });
});

describe("the drop effect over the canvas", () => {
  it.each([
    [true, true, "none"],
    [true, false, "none"],
    [false, true, "move"],
    [false, false, "copy"],
  ] as const)("over a node %s, a graph drag %s: %s", (overNode, graphDrag, effect) => {
    expect(dropEffectOf(overNode, graphDrag)).toBe(effect);
  });
});
