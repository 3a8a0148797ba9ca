// The in-memory graph as the canvas holds it: nodes made from the catalogue
// and the wires between their ports.

import type { Edge, Node } from "@xyflow/react";

import type { MediaKind } from "../bridge";
import type { OutputAsset } from "./outputAsset";
import type { NodeRun } from "./runs/types";

/** Where a node type sits in the catalogue. */
export type NodeCategory = "generation" | "input" | "output" | "utility";

export type StudioNodeData = {
  /** The node type's `type`; "" without one; "missing." + definition id when restored without a known definition. */
  templateType: string;
  definitionId?: string;
  definitionVersion?: string;
  variantId?: string;
  title?: string;
  description?: string;
  category?: NodeCategory | string;
  outputType?: MediaKind | string;
  parameters: Record<string, unknown>;
  note?: string;
  /** "outputAsset" for an input node that holds an existing output. */
  inputSource?: "outputAsset";
  /** Input port id to the media placed directly on that port; never an empty list. */
  directInputAssets?: Record<string, OutputAsset[]>;
  run: NodeRun;
  /** The node has outputs to show. */
  previewReady?: boolean;
  /** The node's definition or template is not in this build. */
  missingDefinition?: boolean;
  mediaHeight?: number;
  promptHeight?: number;
  promptWidth?: number;
  promptHidden?: boolean;
  /** "w / h" of an input node's media made from an output; never stored. */
  mediaAspectRatio?: string;
};

export type GraphNode = Node<StudioNodeData, "studio">;

/** A wire from an output port (`sourceHandle`) to an input port (`targetHandle`); only its target end moves. */
export type GraphEdge = Edge;

/** A wire as the canvas proposes it while it is drawn, from either end. */
export interface GraphConnection {
  source: string;
  sourceHandle?: string | null;
  target: string;
  targetHandle?: string | null;
}

/** A wire that may be drawn, output end first. */
export interface ResolvedConnection {
  source: string;
  sourceHandle: string;
  target: string;
  targetHandle: string;
}
