// The graph store's state and its actions, grouped by the slice that makes
// each group, and what every slice shares: how a slice is made, the output
// records that decide which outputs belong to which port, and taking an
// edit's result.

import type { EdgeChangeset, NodeChangeset } from "@xyflow/react";
import type { StateCreator } from "zustand";

import type { NodeType } from "../../generation";
import type { GraphConnection, GraphEdge, GraphNode, OutputAsset, StudioNodeData, WorkflowDefaults } from "../../model";
import type { WorkflowGraph } from "../document";
import { withData, type GraphModel } from "../graphEdits";
import type { PasteArea } from "../graphClipboard";
import { workflowOutputs } from "../ports";

/** One output port: a node and its handle. */
export interface GraphPort {
  nodeId: string;
  handleId: string;
}

export interface NodeSize {
  width?: number;
  height?: number;
}

export interface InputNodeOptions {
  /** "w / h" of the output's media. */
  mediaAspectRatio?: string;
}

export interface SelectionActions {
  clearSelection(): void;
  selectNode(nodeId: string, additive?: boolean, baseSelection?: readonly string[]): void;
  setSelectedNodeId(id: string | null): void;
}

export interface WiringActions {
  onNodesChange(changes: NodeChangeset<GraphNode>): void;
  onEdgesChange(changes: EdgeChangeset<GraphEdge>): void;
  onConnect(connection: GraphConnection): void;
  onReconnect(oldEdge: GraphEdge, connection: GraphConnection): void;
  reassignOutgoingEdges(from: GraphPort, to: GraphPort): void;
  removeEdge(edgeId: string): void;
  removeOutgoingEdges(port: GraphPort): void;
  removeSelectedElements(): boolean;
}

export interface NodeEditActions {
  addNodeFromTemplate(nodeType: NodeType, position?: { x: number; y: number }): void;
  addInputNodeFromOutput(output: OutputAsset, position?: { x: number; y: number }, options?: InputNodeOptions): boolean;
  setNodeDirectInputAssets(nodeId: string, portId: string, assets: readonly OutputAsset[]): void;
  updateNodeParameter(nodeId: string, key: string, value: unknown): void;
  updateNodePrompt(nodeId: string, text: string): void;
  updateNodeNote(nodeId: string, note: string): void;
  updateNodeVariant(nodeId: string, variantId: string): void;
  updateNodeMediaSize(nodeId: string, size: NodeSize): void;
  updateNodePromptSize(nodeId: string, size: NodeSize): void;
  toggleNodePromptVisibility(nodeId: string): void;
  setAllNodePromptVisibility(visible: boolean): void;
  setWorkflowDefault(key: keyof WorkflowDefaults, value: string | null | undefined): void;
}

export interface ClipboardActions {
  copySelectedNodes(): boolean;
  pasteCopiedNodes(area: PasteArea): boolean;
}

export interface DocumentActions {
  exportWorkflowGraph(): WorkflowGraph;
  loadWorkflowGraph(input: unknown): boolean;
}

export interface RunActions {
  runNodePreview(nodeId: string): void;
  runAllNodes(): void;
  syncNodeTask(nodeId: string): void;
  clearRecoverableRunErrors(executorKinds: readonly string[]): number;
}

export interface WorkflowGraphState
  extends GraphModel,
    SelectionActions,
    WiringActions,
    NodeEditActions,
    ClipboardActions,
    DocumentActions,
    RunActions {}

/** Makes one group of the store's actions over the whole store. */
export type GraphSlice<Actions> = StateCreator<WorkflowGraphState, [], [], Actions>;

type GetGraph = () => WorkflowGraphState;
type SetGraph = Parameters<GraphSlice<unknown>>[0];

/** The outputs store's records, which decide which outputs belong to which port. */
export const currentOutputs = (): readonly OutputAsset[] => workflowOutputs().all();

export function modelOf(state: WorkflowGraphState): GraphModel {
  return { nodes: state.nodes, edges: state.edges, selectedNodeId: state.selectedNodeId, workflowDefaults: state.workflowDefaults };
}

/** Takes an edit's result; an edit that changed nothing leaves the state as it was. */
export function commitEdit(set: SetGraph, get: GetGraph, next: GraphModel): void {
  const state = get();
  const unchanged =
    next.nodes === state.nodes &&
    next.edges === state.edges &&
    next.selectedNodeId === state.selectedNodeId &&
    next.workflowDefaults === state.workflowDefaults;
  if (!unchanged) set(next);
}

/** Changes one node's data; an unknown node changes nothing. */
export function updateNodeData(
  set: SetGraph,
  get: GetGraph,
  nodeId: string,
  change: (data: StudioNodeData) => Partial<StudioNodeData>,
): void {
  const { nodes } = get();
  if (!nodes.some((node) => node.id === nodeId)) return;
  set({ nodes: nodes.map((node) => (node.id === nodeId ? withData(node, change(node.data)) : node)) });
}
