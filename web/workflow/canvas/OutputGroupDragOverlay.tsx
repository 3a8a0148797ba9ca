import { createPortal } from "react-dom";

import type { OutputGroupDrag } from "../StudioNode";
import { groupWirePath } from "./outputGroupDrag";

const POINTER_RADIUS = 5;

/** The moved wires, drawn from the pointer to their targets over the whole window. */
export function OutputGroupDragOverlay({ drag }: { drag: OutputGroupDrag }) {
  const { pointer } = drag;
  return createPortal(
    <svg className="output-group-drag-overlay" aria-hidden="true">
      {drag.targets.map((target) => (
        <path key={target.edgeId} d={groupWirePath(pointer, target)} />
      ))}
      <circle cx={pointer.x} cy={pointer.y} r={POINTER_RADIUS} />
    </svg>,
    document.body,
  );
}
