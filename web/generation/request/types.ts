// The frozen form of one node run: everything the run needs, resolved from
// the graph, the catalogue and the settings at the moment the run starts.
// It is stored whole in the run log and in every output's metadata document.

import type { NodeRun, OutputAsset } from "../../model";
import type { InputProfile, MediaKind, NodeCategory, NodeExecutor } from "../catalogue";

/** The workflow format in force for a run: the workflow's own, else the studio's. */
export interface EffectiveWorkflowDefaults {
  aspectRatio: string;
  resolution: string;
}

/** One connected or dropped input of a run. */
export interface InputBinding {
  inputSource: "edge" | "direct";
  /** The target port's kind; for an edge into an unknown port, the source port's. */
  kind?: MediaKind;
  /** The definition's port id: aliases and dynamic suffixes removed. */
  targetPortId: string;
  /** The graph handle the input arrives on. */
  targetHandleId: string;
  sourceNodeId: string;
  sourceNodeTitle: string;
  sourcePortId: string;
  /** Absent when the source node's definition is not in this build. */
  sourceDefinitionId?: string;
  sourceVariantId?: string;
  sourceExecutor?: NodeExecutor;
  sourceParameters?: Record<string, unknown>;
  sourceOutputKind?: MediaKind | string;
  /** The outputs that flow through this input, in order. */
  sourceOutputAssetIds: string[];
  /** The dropped records themselves (direct media only). */
  directInputAssets?: OutputAsset[];
}

export interface ExecutionRequest {
  /** "node-request-" + UUID. */
  id: string;
  nodeId: string;
  nodeTitle: string;
  definition: {
    category: NodeCategory;
    id: string;
    outputKind: MediaKind;
    title: string;
    version: string;
  };
  variant: { id: string; title: string } | null;
  executor: NodeExecutor;
  parameters: Record<string, unknown>;
  defaults: EffectiveWorkflowDefaults;
  inputBindings: InputBinding[];
  activeInputProfile: InputProfile | null;
  warnings: string[];
  /** ISO 8601. */
  resolvedAt: string;
}

/** What resolution reads of a graph node; the canvas's nodes carry more. */
export interface RequestNode {
  id: string;
  data: {
    templateType?: string;
    definitionId?: string;
    variantId?: string;
    title?: string;
    outputType?: string;
    parameters?: Readonly<Record<string, unknown>>;
    /** Handle id to the media dropped on it. */
    directInputAssets?: Readonly<Record<string, readonly OutputAsset[]>>;
    run?: Pick<NodeRun, "outputAssetIds" | "outputAssetPorts">;
  };
}

/** What resolution reads of a graph edge. */
export interface RequestEdge {
  source: string;
  sourceHandle?: string | null;
  target: string;
  targetHandle?: string | null;
}
