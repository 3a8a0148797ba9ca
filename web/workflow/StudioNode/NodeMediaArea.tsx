// The node's media area. It receives everything the media preview needs; for
// now it shows the kind's icon on a stage that keeps the node's aspect ratio.

import type { NodeRun } from "../../generation";
import { KindIcon } from "./KindIcon";

export interface NodeMediaAreaProps {
  nodeId: string;
  kind: string | undefined;
  /** "w / h", or none. */
  aspectRatio?: string;
  fallbackText?: string;
  visible: boolean;
  previewHeight: number;
  previewReady: boolean;
  run: NodeRun;
  selected: boolean;
  /** Only for a failed run that can be picked up again. */
  onSync?: () => void;
}

export function NodeMediaArea({ kind, aspectRatio, previewHeight }: NodeMediaAreaProps) {
  const fixed = aspectRatio !== undefined;
  return (
    <div className="graph-node-media" style={fixed ? undefined : { height: previewHeight }}>
      <div
        className={fixed ? "graph-node-media-stage fixed-ratio" : "graph-node-media-stage"}
        style={fixed ? { aspectRatio } : undefined}
      >
        <KindIcon kind={kind} size={28} className="graph-node-media-icon" />
      </div>
    </div>
  );
}
