import { ReactFlow, ReactFlowProvider, type Edge, type Node, type ReactFlowInstance } from "@xyflow/react";
import { act, render, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { useSettingsStore } from "../../shell";
import { CachedMiniMap, type DrawMiniMapLayer, type MiniMapLayer } from "./CachedMiniMap";
import { installCanvasLayout } from "./testing/canvasLayout";

installCanvasLayout();

// Four corners far apart: a view of 800 x 600 can pan inside them without the map's extent changing.
const CORNERS: Node[] = [
  [0, 0],
  [3000, 0],
  [0, 3000],
  [3000, 3000],
].map(([x, y], index) => ({ id: `n${index}`, position: { x: x as number, y: y as number }, data: {}, width: 268, height: 300 }));

function moved(nodes: Node[], id: string, x: number, y: number): Node[] {
  return nodes.map((node) => (node.id === id ? { ...node, position: { x, y } } : node));
}

async function renderMap(nodes: Node[]) {
  const draws: MiniMapLayer[] = [];
  const draw = vi.fn<DrawMiniMapLayer>((_canvas, layer) => void draws.push(layer));
  let flow: ReactFlowInstance | null = null;
  const tree = (shown: Node[]) => (
    <ReactFlowProvider>
      <div style={{ width: 800, height: 600 }}>
        <ReactFlow<Node, Edge> nodes={shown} edges={[]} onInit={(instance) => (flow = instance)}>
          <CachedMiniMap draw={draw} />
        </ReactFlow>
      </div>
    </ReactFlowProvider>
  );
  const view = render(tree(nodes));
  await waitFor(() => expect(flow).not.toBeNull());
  const viewBox = () => view.container.querySelector(".react-flow__minimap-svg")?.getAttribute("viewBox") ?? "";
  const pan = async (x: number, y: number, zoom = 1) => {
    await act(async () => {
      await flow?.setViewport({ x, y, zoom });
    });
  };
  return { view, draw, draws, viewBox, pan, rerender: (shown: Node[]) => view.rerender(tree(shown)) };
}

const asViewBox = ({ viewBox: { x, y, width, height } }: MiniMapLayer) => `${x} ${y} ${width} ${height}`;

describe("the mini map's node bitmap", () => {
  it("is not drawn again while the view pans inside the nodes, and covers the library map's extent", async () => {
    const map = await renderMap(CORNERS);
    await waitFor(() => expect(map.draws.at(-1)?.nodes).toHaveLength(4));
    await map.pan(-400, -300);
    const drawn = map.draw.mock.calls.length;
    expect(asViewBox(map.draws.at(-1) as MiniMapLayer)).toBe(map.viewBox());

    for (const [x, y] of [
      [-900, -700],
      [-1500, -1200],
      [-2200, -2400],
    ] as const) {
      const before = map.viewBox();
      await map.pan(x, y);
      // The view rectangle moved; the extent, and so the bitmap, did not.
      expect(map.view.container.querySelector(".react-flow__minimap-mask")?.getAttribute("d")).toContain(`M${-x},${-y}`);
      expect(map.viewBox()).toBe(before);
    }
    expect(map.draw).toHaveBeenCalledTimes(drawn);
  });

  it("is drawn again, once, when a node moves, and when the view leaves the nodes' extent", async () => {
    const map = await renderMap(CORNERS);
    await waitFor(() => expect(map.draws.at(-1)?.nodes).toHaveLength(4));
    const before = map.draw.mock.calls.length;

    act(() => map.rerender(moved(CORNERS, "n1", 1500, 1500)));
    await waitFor(() => expect(map.draw).toHaveBeenCalledTimes(before + 1));
    expect(map.draws.at(-1)?.nodes).toContainEqual({ x: 1500, y: 1500, width: 268, height: 300 });

    await map.pan(6000, 6000);
    expect(map.draw).toHaveBeenCalledTimes(before + 2);
    expect(asViewBox(map.draws.at(-1) as MiniMapLayer)).toBe(map.viewBox());
  });

  it("leaves a change that does not move a box alone, and redraws for a new skin", async () => {
    const map = await renderMap(CORNERS);
    await waitFor(() => expect(map.draws.at(-1)?.nodes).toHaveLength(4));
    const before = map.draw.mock.calls.length;

    act(() => map.rerender(CORNERS.map((node) => ({ ...node, data: { label: "renamed" } }))));
    expect(map.draw).toHaveBeenCalledTimes(before);

    const skin = useSettingsStore.getState().skin;
    const other = skin === "neutral-light" ? "neutral-graphite" : "neutral-light";
    act(() => useSettingsStore.setState({ skin: other }));
    expect(map.draw).toHaveBeenCalledTimes(before + 1);
    act(() => useSettingsStore.setState({ skin }));
  });
});
