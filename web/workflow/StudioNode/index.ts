// The graph canvas's node: `StudioNode`, registered as the node type `studio`.

export { StudioNode, studioNodeTypes } from "./StudioNode";
export {
  GRAPH_DIRECT_INPUT_DRAG_EVENT,
  OutputGroupDragContext,
  useOutputGroupDrag,
  type OutputGroupDrag,
  type OutputGroupDragContextValue,
  type OutputGroupDragStart,
  type OutputGroupDragTarget,
} from "./canvasContext";
export { handleCentre, isRunning } from "./nodeView";
