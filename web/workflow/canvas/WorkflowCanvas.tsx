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
  type ReactFlowInstance,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent as ReactDragEvent, type MouseEvent as ReactMouseEvent } from "react";
import { createPortal } from "react-dom";

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { type GraphConnection, type GraphEdge, type GraphNode, hasGraphDrag, readGraphDragPayload } from "../../model";
import { isFileDrag, useOutputsStore } from "../../outputs";
import { useSettingsStore } from "../../shell";
import { useTimelineStore } from "../../timeline";
import { FloatingDragPreview, GraphDropPreview, PendingImportPreviews, type DropPreview } from "../graphDrag";
import { OutputGroupDragContext, studioNodeTypes } from "../StudioNode";
import { useWorkflowGraphStore } from "../graphStore";
import { isValidConnection } from "../nodeTypes";
import { CachedMiniMap } from "./CachedMiniMap";
import { attachCanvasViewport } from "./canvasViewport";
import { dropOnCanvas, dropPreviewFor, isDroppable, isOverNode, type FlowPoint } from "./canvasDrops";
import { handleCanvasKey, type CanvasHandle } from "./canvasShortcuts";
import { OutputGroupDragOverlay } from "./OutputGroupDragOverlay";
import { useOutputGroupDrag, type ScreenPoint } from "./outputGroupDrag";
import { WIRE_DRAG_CLASS, endReconnect, keepWirePressFromSelecting, sendWireToTimeline } from "./wireDrags";
import { listenToWindowDrags, type FloatingPreview } from "./windowDrag";
import "./workflowCanvas.css";

const NODE_TYPES: NodeTypes = studioNodeTypes;
const GRID = 24;
const SNAP_GRID: [number, number] = [GRID, GRID];
// Below this a press on a node is a click, not a drag.
const GESTURE_THRESHOLD = 4;
const MIN_ZOOM = 0.5;
const MAX_ZOOM = 2;
const NO_KEY = null;

type FlowHandle = ReactFlowInstance<GraphNode, GraphEdge>;

function clearOtherSelections(): void {
  useOutputsStore.getState().selectOutput(null);
  useTimelineStore.getState().selectClip(null);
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
  const [handle, setHandle] = useState<FlowHandle | null>(null);
  const handleRef = useRef<FlowHandle | null>(null);
  const pointerInsideRef = useRef(false);
  const wireStartRef = useRef<OnConnectStartParams | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const [dropPreview, setDropPreview] = useState<DropPreview | null>(null);
  const [floating, setFloating] = useState<FloatingPreview | null>(null);

  const locateTarget = useCallback((edge: GraphEdge): ScreenPoint | null => {
    const flow = handleRef.current;
    const node = flow?.getInternalNode(edge.target);
    const bounds = node?.internals.handleBounds?.target?.find((candidate) => candidate.id === edge.targetHandle);
    if (flow == null || node === undefined || bounds === undefined) return null;
    const { x, y } = node.internals.positionAbsolute;
    return flow.flowToScreenPosition({ x: x + bounds.x + bounds.width / 2, y: y + bounds.y + bounds.height / 2 });
  }, []);
  const groupDrag = useOutputGroupDrag(locateTarget);
  const { outputGroupDrag } = groupDrag;

  const onInit = useCallback((instance: FlowHandle) => {
    handleRef.current = instance;
    setHandle(instance);
  }, []);
  useEffect(() => (handle === null ? undefined : attachCanvasViewport(handle, shellRef.current)), [handle]);

  const toFlow = useCallback((clientX: number, clientY: number): FlowPoint => {
    const flow = handleRef.current;
    return flow === null ? { x: clientX, y: clientY } : flow.screenToFlowPosition({ x: clientX, y: clientY });
  }, []);

  // Keys and the press that decides which canvas they belong to.
  useEffect(() => {
    const onPointerDown = (event: PointerEvent): void => {
      pointerInsideRef.current = event.target instanceof Node && shellRef.current?.contains(event.target) === true;
    };
    const onKeyDown = (event: KeyboardEvent): void =>
      handleCanvasKey(event, {
        shell: shellRef.current,
        pointerInside: pointerInsideRef.current,
        handle: handleRef.current as CanvasHandle | null,
      });
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown, true);
    };
  }, []);

  const clearCanvasDrag = useCallback(() => {
    setDragOver(false);
    setDropPreview(null);
  }, []);

  useEffect(
    () => listenToWindowDrags({ shell: () => shellRef.current, setFloating, clearCanvasDrag }),
    [clearCanvasDrag],
  );

  // The body class lives as long as a wire drag; a canvas gone mid-drag takes it along.
  useEffect(() => () => document.body.classList.remove(WIRE_DRAG_CLASS), []);

  const onDragOver = useCallback(
    (event: ReactDragEvent<HTMLDivElement>) => {
      const transfer = event.dataTransfer;
      if (!isDroppable(transfer)) return;
      event.preventDefault();
      const overNode = isOverNode(event.target);
      transfer.dropEffect = overNode ? "none" : hasGraphDrag(transfer) ? "move" : "copy";
      setDragOver(!overNode);
      setDropPreview(overNode ? null : dropPreviewFor(transfer, toFlow(event.clientX, event.clientY)));
    },
    [toFlow],
  );

  const onDragLeave = useCallback(
    (event: ReactDragEvent<HTMLDivElement>) => {
      const next = event.relatedTarget;
      if (next instanceof Node && shellRef.current?.contains(next) === true) return;
      clearCanvasDrag();
    },
    [clearCanvasDrag],
  );

  const onDrop = useCallback(
    (event: ReactDragEvent<HTMLDivElement>) => {
      const transfer = event.dataTransfer;
      if (readGraphDragPayload(transfer) === null && !isFileDrag(transfer)) return;
      event.preventDefault();
      event.stopPropagation();
      clearCanvasDrag();
      if (isOverNode(event.target)) return;
      void dropOnCanvas(transfer, toFlow(event.clientX, event.clientY));
    },
    [clearCanvasDrag, toFlow],
  );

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
    sendWireToTimeline(event, node, start.handleId, useOutputsStore.getState().outputs);
  }, []);

  const onReconnectEnd = useCallback(
    (_event: MouseEvent | TouchEvent, edge: GraphEdge, _type: unknown, state: FinalConnectionState) =>
      endReconnect(edge, state.isValid),
    [],
  );

  const shownEdges = useMemo(() => {
    if (outputGroupDrag === null) return edges;
    const moving = new Set(outputGroupDrag.edgeIds);
    return edges.map((edge) => (moving.has(edge.id) ? { ...edge, hidden: true } : edge));
  }, [edges, outputGroupDrag]);

  const ariaLabels = useMemo(
    () => ({
      "controls.ariaLabel": t("workspace.canvas.controls"),
      "controls.fitView.ariaLabel": t("workspace.canvas.fitView"),
      "controls.interactive.ariaLabel": t("workspace.canvas.lock"),
      "controls.zoomIn.ariaLabel": t("workspace.canvas.zoomIn"),
      "controls.zoomOut.ariaLabel": t("workspace.canvas.zoomOut"),
      "minimap.ariaLabel": t("workspace.canvas.minimap"),
    }),
    [t],
  );

  const shellClasses = ["canvas-shell", dragOver ? "graph-drag-over" : "", outputGroupDrag ? "output-group-dragging" : ""];
  const store = useWorkflowGraphStore.getState();
  return (
    <OutputGroupDragContext.Provider value={groupDrag}>
      <div
        ref={shellRef}
        className={shellClasses.filter(Boolean).join(" ")}
        data-canvas-ready={handle === null ? undefined : "true"}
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
          onReconnectEnd={onReconnectEnd}
          onConnectStart={onConnectStart}
          onConnectEnd={onConnectEnd}
          isValidConnection={checkConnection}
          onNodeClick={onNodeClick}
          onNodeDragStart={clearOtherSelections}
          onPaneClick={onPaneClick}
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
