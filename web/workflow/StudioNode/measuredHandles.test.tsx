import { act } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { graphNode } from "../testing/graph";
import { renderGraph } from "./testing/graphCanvas";

const measure = vi.hoisted(() => vi.fn<(nodeId: string | string[]) => void>());

vi.mock("@xyflow/react", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@xyflow/react")>()),
  useUpdateNodeInternals: () => measure,
}));

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("measured handle positions", () => {
  it("are measured again whenever the node's element changes size", () => {
    const observed = new Map<Element, ResizeObserverCallback>();
    vi.stubGlobal("ResizeObserver", class {
      constructor(private readonly callback: ResizeObserverCallback) {}
      observe(target: Element): void {
        observed.set(target, this.callback);
      }
      unobserve(): void {}
      disconnect(): void {}
    });
    const { nodeElement } = renderGraph([graphNode("a", "text_to_image"), graphNode("b", "image_input")]);
    const resized = observed.get(nodeElement("a"));
    if (resized === undefined) throw new Error("the node's element is not observed");
    measure.mockClear();
    act(() => resized([], new window.ResizeObserver(() => undefined)));
    expect(measure.mock.calls).toEqual([["a"]]);
  });
});
