// The canvas's decisions over plain values.

import type { Translate } from "../../i18n";
import type { GraphEdge } from "../../model";

/** The edges drawn while a group of wires is dragged: the moving ones are drawn by the drag instead. */
export function shownEdgesOf(edges: GraphEdge[], movingEdgeIds: readonly string[] | null): GraphEdge[] {
  if (movingEdgeIds === null) return edges;
  const moving = new Set(movingEdgeIds);
  return edges.map((edge) => (moving.has(edge.id) ? { ...edge, hidden: true } : edge));
}

/** The flow's own controls, named in the user's language. */
export const canvasAriaLabels = (t: Translate) => ({
  "controls.ariaLabel": t("workspace.canvas.controls"),
  "controls.fitView.ariaLabel": t("workspace.canvas.fitView"),
  "controls.interactive.ariaLabel": t("workspace.canvas.lock"),
  "controls.zoomIn.ariaLabel": t("workspace.canvas.zoomIn"),
  "controls.zoomOut.ariaLabel": t("workspace.canvas.zoomOut"),
  "minimap.ariaLabel": t("workspace.canvas.minimap"),
});
