// The active workflow's graph on a pannable, zoomable canvas. It owns only
// what a gesture needs while it lasts; every change goes through the graph
// store.

import {
  Background,
  BackgroundVariant,
  Controls,
  ReactFlow,
  ViewportPortal,
  type FinalConnectionState,
  type NodeTypes,
  type OnConnectStartParams,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { createPortal } from "react-dom";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import type { GraphConnection, GraphEdge, GraphNode } from "../../model";
import { useSettingsStore } from "../../shell";
import { FloatingDragPreview, GraphDropPreview, PendingImportPreviews } from "../graphDrag";
import { OutputGroupDragContext, studioNodeTypes } from "../StudioNode";
import { useWorkflowGraphStore } from "../graphStore";
import { isValidConnection } from "../nodeTypes";
import { CachedMiniMap } from "./CachedMiniMap";
import { canvasAriaLabels, shownEdgesOf } from "./canvasModel";
import { OutputGroupDragOverlay } from "./OutputGroupDragOverlay";
import { useOutputGroupDrag } from "./outputGroupDrag";
import { useCanvasDrops } from "./useCanvasDrops";
import { useCanvasHandle } from "./useCanvasHandle";
import { useCanvasKeys } from "./useCanvasKeys";
import { WIRE_DRAG_CLASS, endReconnect, keepWirePressFromSelecting, sendWireToTimeline } from "./wireDrags";
import "./workflowCanvas.css";
import { workflowOutputs, workflowTimeline } from "../ports";

const NODE_TYPES: NodeTypes = studioNodeTypes;
const GRID = 24;
const SNAP_GRID: [number, number] = [GRID, GRID];
// Below this a press on a node is a click, not a drag.
const GESTURE_THRESHOLD = 4;
const MIN_ZOOM = 0.5;
const MAX_ZOOM = 2;
const NO_KEY = null;

function clearOtherSelections(): void {
  workflowOutputs().select(null);
  workflowTimeline().clearClipSelection();
}

/** Clicks, and wires drawn from a port: the graph store's own checks, plus a wire dropped off any port sent to the timeline. */
function useCanvasGestures() {
  const wireStartRef = useRef<OnConnectStartParams | null>(null);

  // The body class lives as long as a wire drag; a canvas gone mid-drag takes it along.
  useEffect(() => () => document.body.classList.remove(WIRE_DRAG_CLASS), []);

  const onNodeClick = useCallback((event: ReactMouseEvent, node: GraphNode) => {
    clearOtherSelections();
    const { nodes: current, selectNode } = useWorkflowGraphStore.getState();
    if (!event.shiftKey && current.some((other) => other.selected && other.id !== node.id)) selectNode(node.id);
  }, []);

  const onPaneClick = useCallback(() => {
    clearOtherSelections();
    useWorkflowGraphStore.getState().setSelectedNodeId(null);
  }, []);

  const checkConnection = useCallback((connection: GraphEdge | GraphConnection) => {
    const { nodes: current, edges: currentEdges } = useWorkflowGraphStore.getState();
    return isValidConnection(current, currentEdges, connection);
  }, []);

  const onConnectStart = useCallback((_event: MouseEvent | TouchEvent, params: OnConnectStartParams) => {
    wireStartRef.current = params;
    if (params.handleType === "source") document.body.classList.add(WIRE_DRAG_CLASS);
  }, []);

  const onConnectEnd = useCallback((event: MouseEvent | TouchEvent, state: FinalConnectionState) => {
    const start = wireStartRef.current;
    wireStartRef.current = null;
    document.body.classList.remove(WIRE_DRAG_CLASS);
    if (start?.handleType !== "source" || state.isValid === true || start.nodeId === null) return;
    const node = useWorkflowGraphStore.getState().nodes.find((candidate) => candidate.id === start.nodeId);
    sendWireToTimeline(event, node, start.handleId, workflowOutputs().all());
  }, []);

  const onReconnectEnd = useCallback(
    (_event: MouseEvent | TouchEvent, edge: GraphEdge, _type: unknown, state: FinalConnectionState) =>
      endReconnect(edge, state.isValid),
    [],
  );

  return { onNodeClick, onNodeDragStart: clearOtherSelections, onPaneClick, checkConnection, onConnectStart, onConnectEnd, onReconnectEnd };
}

export function WorkflowCanvas() {
  const { t } = useSettingsTranslation();
  const nodes = useWorkflowGraphStore((state) => state.nodes);
  const edges = useWorkflowGraphStore((state) => state.edges);
  const showGrid = useSettingsStore((state) => state.showGrid);
  const snapToGrid = useSettingsStore((state) => state.snapToGrid);

  // Fitting waits for the first nodes; on a canvas first shown empty it would
  // jump to the first node the user adds, so only a graph present at first
  // show is fitted.
  const [fitOnce] = useState(() => nodes.length > 0);
  const shellRef = useRef<HTMLDivElement>(null);
  const { ready, handleRef, onInit, toFlow, locateTarget } = useCanvasHandle(shellRef);
  useCanvasKeys(shellRef, handleRef);
  const { dragOver, dropPreview, floating, onDragOver, onDragLeave, onDrop } = useCanvasDrops(shellRef, toFlow);
  const gestures = useCanvasGestures();
  const groupDrag = useOutputGroupDrag(locateTarget);
  const { outputGroupDrag } = groupDrag;

  const shownEdges = useMemo(() => shownEdgesOf(edges, outputGroupDrag?.edgeIds ?? null), [edges, outputGroupDrag]);
  const ariaLabels = useMemo(() => canvasAriaLabels(t), [t]);

  const shellClasses = ["canvas-shell", dragOver ? "graph-drag-over" : "", outputGroupDrag ? "output-group-dragging" : ""];
  const store = useWorkflowGraphStore.getState();
  return (
    <OutputGroupDragContext.Provider value={groupDrag}>
      <div
        ref={shellRef}
        className={shellClasses.filter(Boolean).join(" ")}
        data-canvas-ready={ready ? "true" : undefined}
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
        onMouseDownCapture={(event) => keepWirePressFromSelecting(event.nativeEvent)}
      >
        <ReactFlow<GraphNode, GraphEdge>
          nodes={nodes}
          edges={shownEdges}
          nodeTypes={NODE_TYPES}
          onInit={onInit}
          onNodesChange={store.onNodesChange}
          onEdgesChange={store.onEdgesChange}
          onConnect={store.onConnect}
          onReconnect={store.onReconnect}
          onReconnectEnd={gestures.onReconnectEnd}
          onConnectStart={gestures.onConnectStart}
          onConnectEnd={gestures.onConnectEnd}
          isValidConnection={gestures.checkConnection}
          onNodeClick={gestures.onNodeClick}
          onNodeDragStart={gestures.onNodeDragStart}
          onPaneClick={gestures.onPaneClick}
          fitView={fitOnce}
          minZoom={MIN_ZOOM}
          maxZoom={MAX_ZOOM}
          nodeDragThreshold={GESTURE_THRESHOLD}
          snapToGrid={snapToGrid}
          snapGrid={SNAP_GRID}
          multiSelectionKeyCode="Shift"
          deleteKeyCode={NO_KEY}
          edgesReconnectable
          autoPanOnConnect={false}
          onlyRenderVisibleElements
          forceColorMode="dark"
          ariaLabelConfig={ariaLabels}
          proOptions={{ hideAttribution: true }}
        >
          {showGrid && (
            <Background variant={BackgroundVariant.Dots} gap={GRID} color="var(--canvas-grid, #242424)" />
          )}
          <Controls position="bottom-left" />
          <CachedMiniMap />
          <ViewportPortal>
            <PendingImportPreviews />
            {dropPreview !== null && <GraphDropPreview preview={dropPreview} />}
          </ViewportPortal>
        </ReactFlow>
      </div>
      {floating !== null && createPortal(<FloatingDragPreview {...floating} />, document.body)}
      {outputGroupDrag !== null && <OutputGroupDragOverlay drag={outputGroupDrag} />}
    </OutputGroupDragContext.Provider>
  );
}
