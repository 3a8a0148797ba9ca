// Adding nodes and editing what a node holds: its parameters, prompt, note,
// variant, sizes and direct inputs, and the workflow's own defaults.

import { outputAssetText } from "../../generation";
import type { GraphNode } from "../../model";
import { inputTemplateTypeForKind } from "../graphDrag/dropTargets";
import { changeVariantIn, clearSelectionIn, refreshOutputPreviews, withData, withoutDirectInput } from "../graphEdits";
import { createNodeData, nodeTypeFor } from "../nodeTypes";
import { commitEdit, currentOutputs, modelOf, updateNodeData, type GraphSlice, type NodeEditActions } from "./state";

const DEFAULT_POSITION = { x: 120, y: 120 };

export const nodeEditsSlice: GraphSlice<NodeEditActions> = (set, get) => {
  const updateNode = (nodeId: string, change: Parameters<typeof updateNodeData>[3]): void => updateNodeData(set, get, nodeId, change);

  return {
    addNodeFromTemplate: (nodeType, position = DEFAULT_POSITION) => {
      const { nodes, edges, workflowDefaults } = get();
      const added = [...nodes, createNodeData(nodeType, position, workflowDefaults)];
      set({ nodes: refreshOutputPreviews(added, edges, currentOutputs()) });
    },

    addInputNodeFromOutput: (output, position = DEFAULT_POSITION, options = {}) => {
      const templateType = inputTemplateTypeForKind(output.kind);
      const nodeType = templateType === null ? undefined : nodeTypeFor(templateType);
      if (!nodeType) return false;
      const made = createNodeData(nodeType, position, get().workflowDefaults);
      const parameters = { ...made.data.parameters };
      const text = output.kind === "text" ? outputAssetText(output) : undefined;
      if (text !== undefined && Object.hasOwn(parameters, "prompt")) parameters.prompt = text;
      const node: GraphNode = {
        ...made,
        selected: true,
        data: {
          ...made.data,
          parameters,
          ...(options.mediaAspectRatio === undefined ? {} : { mediaAspectRatio: options.mediaAspectRatio }),
          inputSource: "outputAsset",
          note: output.name,
          previewReady: true,
          run: {
            outputAssetIds: [output.id],
            progress: 100,
            status: "completed",
            taskId: `output-drop-${output.id}-${Date.now().toString(36)}`,
          },
        },
      };
      const deselected = clearSelectionIn(modelOf(get()));
      const added = [...deselected.nodes, node];
      set({ nodes: refreshOutputPreviews(added, deselected.edges, currentOutputs()), edges: deselected.edges, selectedNodeId: node.id });
      return true;
    },

    setNodeDirectInputAssets: (nodeId, portId, assets) => {
      const { nodes, edges } = get();
      const node = nodes.find((candidate) => candidate.id === nodeId);
      if (!node) return;
      const cleared = withoutDirectInput(node, portId);
      const placed =
        assets.length === 0
          ? cleared
          : withData(cleared, {
              directInputAssets: { ...cleared.data.directInputAssets, [portId]: assets.map((asset) => structuredClone(asset)) },
            });
      const kept = edges.filter((edge) => edge.target !== nodeId || edge.targetHandle !== portId);
      const updated = nodes.map((candidate) => (candidate.id === nodeId ? placed : candidate));
      set({ nodes: refreshOutputPreviews(updated, kept, currentOutputs()), edges: kept });
    },

    updateNodeParameter: (nodeId, key, value) =>
      updateNode(nodeId, (data) => ({ parameters: { ...(data.parameters ?? {}), [key]: value } })),

    updateNodePrompt: (nodeId, text) => get().updateNodeParameter(nodeId, "prompt", text),

    updateNodeNote: (nodeId, note) => updateNode(nodeId, () => ({ note })),

    updateNodeVariant: (nodeId, variantId) => commitEdit(set, get, changeVariantIn(modelOf(get()), nodeId, variantId, currentOutputs())),

    updateNodeMediaSize: (nodeId, size) =>
      updateNode(nodeId, () => ({
        ...(size.height === undefined ? {} : { mediaHeight: size.height }),
        ...(size.width === undefined ? {} : { promptWidth: size.width }),
      })),

    updateNodePromptSize: (nodeId, size) =>
      updateNode(nodeId, () => ({
        ...(size.height === undefined ? {} : { promptHeight: size.height }),
        ...(size.width === undefined ? {} : { promptWidth: size.width }),
      })),

    toggleNodePromptVisibility: (nodeId) => updateNode(nodeId, (data) => ({ promptHidden: !data.promptHidden })),

    setAllNodePromptVisibility: (visible) =>
      set({ nodes: get().nodes.map((node) => withData(node, { promptHidden: !visible })) }),

    setWorkflowDefault: (key, value) => {
      const workflowDefaults = { ...get().workflowDefaults };
      if (typeof value === "string" && value !== "") workflowDefaults[key] = value;
      else delete workflowDefaults[key];
      set({ workflowDefaults });
    },
  };
};
