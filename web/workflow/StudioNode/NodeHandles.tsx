import { Handle, Position, useConnection } from "@xyflow/react";
import { useEffect, useRef, type MouseEvent as ReactMouseEvent } from "react";

import type { GraphEdge } from "../../model";
import { useOutputGroupDrag, type OutputGroupDragContextValue } from "./canvasContext";
import { directDragClasses, type DirectDrop } from "./directInput";
import { handleCentre, type NodeView } from "./nodeView";

/**
 * Starts dragging the target end of an edge as if its own end grip had
 * been pressed: the canvas then runs the ordinary reconnection.
 */
function pressEdgeEndGrip(edgeId: string, from: ReactMouseEvent<HTMLElement>): void {
  const flow = from.currentTarget.closest(".react-flow") ?? document;
  const edge = Array.from(flow.querySelectorAll<SVGGElement>(".react-flow__edge")).find(
    (element) => element.getAttribute("data-id") === edgeId,
  );
  const grip = edge?.querySelector<SVGElement>(".react-flow__edgeupdater-target");
  if (grip === undefined || grip === null) return;
  const rect = grip.getBoundingClientRect();
  grip.dispatchEvent(
    new MouseEvent("mousedown", {
      bubbles: true,
      cancelable: true,
      button: 0,
      buttons: 1,
      clientX: rect.left + rect.width / 2,
      clientY: rect.top + rect.height / 2,
    }),
  );
}

interface OutputHandleProps {
  nodeId: string;
  handleId: string;
  top: number;
  hasWires: boolean;
  isDropTarget: boolean;
  onGroupDrag: OutputGroupDragContextValue["startOutputGroupDrag"];
}

function OutputHandle({ nodeId, handleId, top, hasWires, isDropTarget, onGroupDrag }: OutputHandleProps) {
  const ref = useRef<HTMLDivElement | null>(null);
  // A native listener: a mouse-down prop would replace the handle's own one,
  // which starts new wires, and a prevented pointer-down would withhold the
  // mouse moves and release that the canvas follows the drag by.
  useEffect(() => {
    const element = ref.current;
    if (element === null || !hasWires) return undefined;
    const onMouseDown = (event: MouseEvent) => {
      if (event.button !== 2) return;
      event.preventDefault();
      event.stopPropagation();
      onGroupDrag({ clientX: event.clientX, clientY: event.clientY, handleId, nodeId });
    };
    element.addEventListener("mousedown", onMouseDown);
    return () => element.removeEventListener("mousedown", onMouseDown);
  }, [hasWires, handleId, nodeId, onGroupDrag]);
  const classes = ["graph-node-handle", "graph-node-output-handle", isDropTarget ? "output-drop-target" : ""];
  return (
    <Handle
      ref={ref}
      type="source"
      position={Position.Right}
      id={handleId}
      className={classes.filter((name) => name !== "").join(" ")}
      style={{ top }}
      onContextMenu={hasWires ? (event) => event.preventDefault() : undefined}
    />
  );
}

export interface NodeHandlesProps {
  nodeId: string;
  view: NodeView;
  incomingEdges: readonly GraphEdge[];
  drop: DirectDrop;
}

export function NodeHandles({ nodeId, view, incomingEdges, drop }: NodeHandlesProps) {
  const wireDragging = useConnection((connection) => connection.inProgress);
  const { outputGroupDrag, startOutputGroupDrag } = useOutputGroupDrag();
  const dropTarget = outputGroupDrag?.dropTarget ?? null;
  return (
    <>
      {view.inputs.map(({ port, connected, direct }, index) => {
        const top = handleCentre(index);
        const edge = connected ? incomingEdges.find((candidate) => candidate.targetHandle === port.id) : undefined;
        const classes = ["graph-node-handle", "graph-node-input-handle", direct ? "direct-input-handle" : "", ...directDragClasses(drop.hover, port.id)];
        return (
          <div key={port.id}>
            <Handle
              type="target"
              position={Position.Left}
              id={port.id}
              className={classes.filter((name) => name !== "").join(" ")}
              style={{ top }}
              isConnectableStart={!connected}
              {...drop.handlersFor({ id: port.id, kind: port.kind, direct })}
            />
            {edge !== undefined && (
              <div
                className="graph-node-reconnect-area nodrag nopan"
                data-edge-id={edge.id}
                style={{ top: top - 12, pointerEvents: wireDragging ? "none" : undefined }}
                onMouseDown={(event) => {
                  if (event.button !== 0) return;
                  event.preventDefault();
                  event.stopPropagation();
                  pressEdgeEndGrip(edge.id, event);
                }}
              />
            )}
          </div>
        );
      })}
      {view.outputs.map(({ port, hasWires }, index) => (
        <OutputHandle
          key={port.id}
          nodeId={nodeId}
          handleId={port.id}
          top={handleCentre(index)}
          hasWires={hasWires}
          isDropTarget={dropTarget?.nodeId === nodeId && dropTarget.handleId === port.id}
          onGroupDrag={startOutputGroupDrag}
        />
      ))}
    </>
  );
}
