// The node's media area: the preview, told whether the area is on screen so
// that nothing off screen loads media.

import { useVisibility } from "../../outputs";
import { NodeMediaPreview, type NodeMediaPreviewProps } from "../NodeMediaPreview";

export type NodeMediaAreaProps = Omit<NodeMediaPreviewProps, "visible">;

export function NodeMediaArea(props: NodeMediaAreaProps) {
  const [ref, visible] = useVisibility<HTMLDivElement>();
  return (
    <div ref={ref} className="graph-node-media-frame">
      <NodeMediaPreview {...props} visible={visible} />
    </div>
  );
}
