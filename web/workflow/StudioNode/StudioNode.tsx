// One node of the graph canvas: header, ports, prompt box, media area, resize
// handles and the wire handles at fixed heights beside the port rows.

import { useUpdateNodeInternals, type NodeProps } from "@xyflow/react";
import { memo, useCallback, useEffect, useMemo, useRef } from "react";
import { useShallow } from "zustand/react/shallow";

import { useSettingsTranslation } from "../../i18n";
import type { GraphEdge, GraphNode, NodeRun, OutputAsset } from "../../model";
import { useOutputsStore } from "../../outputs";
import { useWorkflowGraphStore } from "../graphStore";
import { useDirectDrop } from "./directInput";
import { NodeHandles } from "./NodeHandles";
import { NodeHeader } from "./NodeHeader";
import { NodeMediaArea } from "./NodeMediaArea";
import { NodePorts } from "./NodePorts";
import { NodePrompt } from "./NodePrompt";
import { nodeViewOf, upstreamTextOf } from "./nodeView";
import { useNodePriceText } from "./useNodePriceText";
import { useNodeResize } from "./useNodeResize";
import "./studioNode.css";

const NO_EDGES: readonly GraphEdge[] = [];

function firstRunOutput(outputs: readonly OutputAsset[], run: NodeRun | undefined): OutputAsset | undefined {
  const ids = run?.outputAssetIds;
  if (ids === undefined || ids.length === 0) return undefined;
  for (const id of ids) {
    const found = outputs.find((output) => output.id === id);
    if (found !== undefined) return found;
  }
  return undefined;
}

function StudioNodeComponent({ id, data, selected }: NodeProps<GraphNode>) {
  const { t } = useSettingsTranslation();
  const rootRef = useRef<HTMLDivElement | null>(null);
  const edges = useWorkflowGraphStore(
    useShallow((state) => {
      const touching = state.edges.filter((edge) => edge.source === id || edge.target === id);
      return touching.length === 0 ? NO_EDGES : touching;
    }),
  );
  const workflowDefaults = useWorkflowGraphStore((state) => state.workflowDefaults);
  const isTextOutput = data.definitionId === "zuvi.text.output";
  const upstreamText = useWorkflowGraphStore((state) => (isTextOutput ? upstreamTextOf(state.nodes, state.edges, id) : undefined));
  const runOutput = useOutputsStore((state) => firstRunOutput(state.outputs, data.run));

  const view = useMemo(
    () => nodeViewOf({ id, data, edges, firstRunOutput: runOutput, upstreamText, workflowDefaults, t }),
    [id, data, edges, runOutput, upstreamText, workflowDefaults, t],
  );
  const priceText = useNodePriceText(data, view.isInputOrOutput, workflowDefaults);
  const drop = useDirectDrop(id);
  const isTextInput = data.definitionId === "zuvi.text.input";
  const startResize = useNodeResize(
    id,
    rootRef,
    { promptWidth: view.promptWidth, promptHeight: view.promptHeight, mediaHeight: view.mediaHeight, mediaAspectRatio: view.mediaAspectRatio },
    isTextInput,
  );

  // The canvas keeps the handles' measured positions; they move whenever the node changes size.
  const updateNodeInternals = useUpdateNodeInternals();
  const portKey = `${view.inputs.map((input) => input.port.id).join("|")}/${view.outputs.length}/${view.showLocalPicker}`;
  useEffect(() => {
    updateNodeInternals(id);
  }, [id, portKey, updateNodeInternals]);
  useEffect(() => {
    const root = rootRef.current;
    if (root === null || typeof ResizeObserver !== "function") return undefined;
    const observer = new ResizeObserver(() => updateNodeInternals(id));
    observer.observe(root);
    return () => observer.disconnect();
  }, [id, updateNodeInternals]);

  const kind = typeof data.outputType === "string" && data.outputType !== "" ? data.outputType : view.nodeType?.outputType;
  const syncTask = useCallback(() => useWorkflowGraphStore.getState().syncNodeTask(id), [id]);
  const classes = ["graph-node", selected ? "selected" : "", view.running ? "running" : "", view.kindClass].filter(
    (name) => name !== "",
  );
  const incomingEdges = useMemo(() => edges.filter((edge) => edge.target === id), [edges, id]);

  return (
    <div ref={rootRef} className={classes.join(" ")} style={{ width: view.width }} data-node-id={id}>
      <NodeHeader nodeId={id} view={view} kind={kind} priceText={priceText} />
      <NodePorts nodeId={id} view={view} drop={drop} />
      {view.showPromptBox && (
        <NodePrompt
          nodeId={id}
          text={view.promptText}
          label={view.promptLabel}
          width={view.promptWidth}
          height={view.promptHeight}
          onGripPointerDown={startResize("prompt", "corner")}
        />
      )}
      {view.showMedia && (
        <NodeMediaArea
          nodeId={id}
          kind={kind}
          aspectRatio={view.mediaAspectRatio}
          fallbackText={view.fallbackText}
          previewHeight={view.mediaHeight}
          previewReady={data.previewReady === true}
          run={data.run}
          selected={selected}
          onSync={view.canSync ? syncTask : undefined}
        />
      )}
      <span className="graph-node-resize graph-node-resize-right nodrag" aria-hidden="true" onPointerDown={startResize("node", "right")} />
      <span className="graph-node-resize graph-node-resize-bottom nodrag" aria-hidden="true" onPointerDown={startResize("node", "bottom")} />
      <span className="graph-node-resize graph-node-resize-corner nodrag" aria-hidden="true" onPointerDown={startResize("node", "corner")} />
      <NodeHandles nodeId={id} view={view} incomingEdges={incomingEdges} drop={drop} />
    </div>
  );
}

export const StudioNode = memo(StudioNodeComponent);
StudioNode.displayName = "StudioNode";

/** The canvas's node types: every node is drawn by `StudioNode`. */
export const studioNodeTypes = { studio: StudioNode } as const;
