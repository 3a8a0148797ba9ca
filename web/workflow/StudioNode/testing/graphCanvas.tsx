// A canvas around the graph store for node tests: the real flow renderer with
// the node type registered as the canvas registers it.

import { ReactFlow, ReactFlowProvider } from "@xyflow/react";
import { render, type RenderResult } from "@testing-library/react";
import { vi } from "vitest";

import type { GraphEdge, GraphNode } from "../../../model";
import { useWorkflowGraphStore } from "../../graphStore";
import { OutputGroupDragContext, type OutputGroupDrag, type OutputGroupDragContextValue } from "../canvasContext";
import { studioNodeTypes } from "../StudioNode";

// jsdom lays nothing out: no observer of sizes, no transform matrices. The
// renderer needs them to exist; sizes stay zero and the zoom stays 1.
export function installLayoutShims(): void {
  if (typeof window.DOMMatrixReadOnly !== "function") {
    Object.assign(window, {
      DOMMatrixReadOnly: class {
        readonly m11 = 1;
        readonly m22 = 1;
      },
    });
  }
  if (typeof window.ResizeObserver !== "function") {
    window.ResizeObserver = class {
      observe(): void {}
      unobserve(): void {}
      disconnect(): void {}
    };
  }
}

// Nodes stay invisible (and out of the accessibility tree) until they have a
// size; jsdom measures none, so each gets a size to start with.
const withStartSize = (nodes: readonly GraphNode[]): GraphNode[] =>
  nodes.map((node) => ({ ...node, initialWidth: 268, initialHeight: 320 }));

function GraphCanvas() {
  const nodes = withStartSize(useWorkflowGraphStore((state) => state.nodes));
  const edges = useWorkflowGraphStore((state) => state.edges);
  const onNodesChange = useWorkflowGraphStore((state) => state.onNodesChange);
  const onEdgesChange = useWorkflowGraphStore((state) => state.onEdgesChange);
  return (
    <div style={{ width: 1200, height: 900 }}>
      <ReactFlow
        nodes={nodes}
        edges={edges}
        nodeTypes={studioNodeTypes}
        onNodesChange={onNodesChange}
        onEdgesChange={onEdgesChange}
        edgesReconnectable
      />
    </div>
  );
}

export interface RenderedGraph extends RenderResult {
  startOutputGroupDrag: ReturnType<typeof vi.fn<OutputGroupDragContextValue["startOutputGroupDrag"]>>;
  nodeElement(id: string): HTMLElement;
}

export function renderGraph(
  nodes: GraphNode[],
  edges: GraphEdge[] = [],
  outputGroupDrag: OutputGroupDrag | null = null,
): RenderedGraph {
  installLayoutShims();
  useWorkflowGraphStore.setState({ nodes, edges, selectedNodeId: null, workflowDefaults: {} });
  const startOutputGroupDrag = vi.fn<OutputGroupDragContextValue["startOutputGroupDrag"]>();
  const rendered = render(
    <ReactFlowProvider>
      <OutputGroupDragContext.Provider value={{ outputGroupDrag, startOutputGroupDrag }}>
        <GraphCanvas />
      </OutputGroupDragContext.Provider>
    </ReactFlowProvider>,
  );
  const nodeElement = (id: string): HTMLElement => {
    const element = rendered.container.querySelector<HTMLElement>(`.graph-node[data-node-id="${id}"]`);
    if (element === null) throw new Error(`node ${id} is not drawn`);
    return element;
  };
  return { ...rendered, startOutputGroupDrag, nodeElement };
}
