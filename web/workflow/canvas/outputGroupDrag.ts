// A right-button drag from an output handle takes every wire of that port
// along: released on another output the wires move there, released anywhere
// else they go. Nodes start it; the canvas follows the pointer and finishes.

import { useCallback, useEffect, useRef, useState } from "react";

import type { GraphEdge } from "../../model";
import type { GraphPort } from "../graphStore";
import { useWorkflowGraphStore } from "../graphStore";
import type {
  OutputGroupDrag,
  OutputGroupDragContextValue,
  OutputGroupDragStart,
  OutputGroupDragTarget,
} from "../StudioNode";

export interface ScreenPoint {
  x: number;
  y: number;
}

/** What the drag needs of the canvas: where a target handle's centre is on screen. */
export type TargetHandleLocator = (edge: GraphEdge) => ScreenPoint | null;

const OUTPUT_HANDLE = ".react-flow__handle.source[data-handleid]";

/** The output handle under the pointer, from the nearest enclosing handle element. */
export function outputHandleAt(target: EventTarget | null): GraphPort | null {
  if (!(target instanceof Element)) return null;
  const handle = target.closest<HTMLElement>(OUTPUT_HANDLE);
  const nodeId = handle?.dataset.nodeid;
  const handleId = handle?.dataset.handleid;
  return nodeId && handleId ? { nodeId, handleId } : null;
}

/** The centre of a handle element on screen, for handles the canvas has not measured. */
export function handleElementCentre(edge: GraphEdge, root: ParentNode = document): ScreenPoint | null {
  if (!edge.targetHandle) return null;
  // Compared rather than put in a selector: ids are the user's to choose.
  const element = Array.from(root.querySelectorAll<HTMLElement>(".react-flow__handle.target")).find(
    (candidate) => candidate.dataset.nodeid === edge.target && candidate.dataset.handleid === edge.targetHandle,
  );
  if (element === undefined) return null;
  const rect = element.getBoundingClientRect();
  return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
}

/** The wire drawn from the pointer to a target: both control points at the horizontal middle. */
export function groupWirePath(pointer: ScreenPoint, target: ScreenPoint): string {
  const middle = (pointer.x + target.x) / 2;
  return `M ${pointer.x} ${pointer.y} C ${middle} ${pointer.y}, ${middle} ${target.y}, ${target.x} ${target.y}`;
}

const samePort = (a: GraphPort | null, b: GraphPort | null): boolean =>
  a?.nodeId === b?.nodeId && a?.handleId === b?.handleId;

export function useOutputGroupDrag(locateTarget: TargetHandleLocator): OutputGroupDragContextValue {
  const [drag, setDrag] = useState<OutputGroupDrag | null>(null);
  const stopRef = useRef<(() => void) | null>(null);
  const locateRef = useRef(locateTarget);
  locateRef.current = locateTarget;

  useEffect(() => () => stopRef.current?.(), []);

  const start = useCallback(({ clientX, clientY, handleId, nodeId }: OutputGroupDragStart) => {
    const source: GraphPort = { nodeId, handleId };
    const pointer = { x: clientX, y: clientY };
    const edges = useWorkflowGraphStore
      .getState()
      .edges.filter((edge) => edge.source === source.nodeId && (edge.sourceHandle ?? null) === source.handleId);
    if (edges.length === 0) return;
    stopRef.current?.();
    const targets = edges.flatMap((edge): OutputGroupDragTarget[] => {
      if (!edge.targetHandle) return [];
      const point = locateRef.current(edge) ?? handleElementCentre(edge);
      return point === null ? [] : [{ edgeId: edge.id, ...point }];
    });
    setDrag({ source, edgeIds: edges.map((edge) => edge.id), targets, pointer, dropTarget: null });

    const onMove = (event: MouseEvent): void => {
      const dropTarget = outputHandleAt(event.target);
      setDrag((current) =>
        current === null
          ? null
          : {
              ...current,
              pointer: { x: event.clientX, y: event.clientY },
              dropTarget: samePort(current.dropTarget, dropTarget) ? current.dropTarget : dropTarget,
            },
      );
    };
    const onUp = (event: MouseEvent): void => {
      event.preventDefault();
      const dropTarget = outputHandleAt(event.target);
      const store = useWorkflowGraphStore.getState();
      if (dropTarget !== null) store.reassignOutgoingEdges(source, dropTarget);
      else store.removeOutgoingEdges(source);
      stop();
    };
    // The right button that ends the drag would otherwise open a menu.
    const onContextMenu = (event: MouseEvent): void => {
      event.preventDefault();
      event.stopPropagation();
    };
    const stop = (): void => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      // The context menu of the release comes after the mouse up.
      window.setTimeout(() => document.removeEventListener("contextmenu", onContextMenu, true), 0);
      stopRef.current = null;
      setDrag(null);
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    document.addEventListener("contextmenu", onContextMenu, true);
    stopRef.current = stop;
  }, []);

  return { outputGroupDrag: drag, startOutputGroupDrag: start };
}
