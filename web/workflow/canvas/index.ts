// The Workflow Graph panel: the canvas of the active workflow and its actions menu.

export { WorkflowPanel } from "./WorkflowPanel";
export { WorkflowCanvas } from "./WorkflowCanvas";
export { outputsOfRun } from "./outputsOfRun";
export { canvasViewport, setCanvasViewport, type CanvasViewport } from "./canvasViewport";
