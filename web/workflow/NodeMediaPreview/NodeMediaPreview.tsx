// The media area of a canvas node: what the node's run is doing, and once it
// has produced something, the output itself. Media load only while the area
// is on screen and the canvas is not zoomed far out; a video's file only
// once the user presses play.

import { useViewportStore } from "@xyflow/react";
import { useMemo, useState, type MouseEvent } from "react";

import type { NodeRun, OutputAsset } from "../../model";
import { OutputContextMenu, mediaAspectRatioFor, rememberMediaAspectRatio, useOutputsStore } from "../../outputs";
import { useSettingsStore } from "../../shell";
import { workflowOutputs, workflowTimeline } from "../ports";
import { hasLyrics, shownLyricsOf } from "./lyricsLines";
import { playbackKey } from "./playbackMemory";
import { LOW_ZOOM, areaHeightOf, isMediaActive, isRunning, previewIdentity, shownOutputOf, type PreviewKind } from "./previewModel";
import { stageClassOf, stageFaceOf, stageHasMenu, stageRatioOf } from "./previewStage";
import { StageBody } from "./StageBody";
import { useLyricsRecovery } from "./useLyricsRecovery";
import { useMeasuredRatio, usePreviewSources } from "./usePreviewSources";
import "./nodeMediaPreview.css";

export interface NodeMediaPreviewProps {
  nodeId: string;
  kind: string | undefined;
  /** "w / h", or none. */
  aspectRatio?: string;
  fallbackText?: string;
  visible: boolean;
  previewHeight: number;
  previewReady: boolean;
  run: NodeRun | undefined;
  selected: boolean;
  /** Only for a failed run that can be picked up again. */
  onSync?: () => void;
}

const KINDS: readonly PreviewKind[] = ["image", "video", "audio", "text"];
const previewKindOf = (kind: string | undefined): PreviewKind =>
  KINDS.includes(kind as PreviewKind) ? (kind as PreviewKind) : "image";

/** The output's context menu, opened on the stage. */
function useOutputMenu(output: OutputAsset | undefined) {
  const [menu, setMenu] = useState<{ output: OutputAsset; x: number; y: number } | null>(null);
  const openMenu = (event: MouseEvent) => {
    if (output === undefined) return;
    event.preventDefault();
    event.stopPropagation();
    workflowTimeline().clearClipSelection();
    workflowOutputs().select(output.id, output);
    setMenu({ output, x: event.clientX, y: event.clientY });
  };
  return { menu, openMenu, closeMenu: () => setMenu(null) };
}

export function NodeMediaPreview(props: NodeMediaPreviewProps) {
  const { nodeId, run, previewReady } = props;
  const kind = previewKindOf(props.kind);
  const lowZoom = useViewportStore((state) => state.transform[2] < LOW_ZOOM);
  const showAtLowZoom = useSettingsStore((state) => state.showMediaPreviewsAtLowZoom);
  const output = useOutputsStore((state) => shownOutputOf(state.outputs, run, kind));
  const identity = previewIdentity(output, kind, run);
  const active = isMediaActive(props.visible || kind === "text", lowZoom, showAtLowZoom, kind);
  const running = isRunning(run);

  const { measuredRatio, onMeasured } = useMeasuredRatio(identity, rememberMediaAspectRatio);
  const sources = usePreviewSources({ output, kind, identity, active, lowZoomStill: lowZoom && showAtLowZoom });
  const lyrics = useMemo(() => shownLyricsOf(output?.metadata), [output?.metadata]);
  useLyricsRecovery(nodeId, kind === "audio" ? output : undefined, active);
  const { menu, openMenu, closeMenu } = useOutputMenu(output);

  const face = stageFaceOf({ kind, running, failed: run?.status === "failed", previewReady, hasFallbackText: Boolean(props.fallbackText), active });
  const stageRatio = stageRatioOf(!running && previewReady, measuredRatio, mediaAspectRatioFor(identity), props.aspectRatio);
  const height = stageRatio === undefined ? areaHeightOf(kind, props.previewHeight, hasLyrics(lyrics)) : undefined;

  return (
    <div className="graph-node-media" style={height === undefined ? undefined : { height }}>
      <div
        className={`graph-node-media-stage ${stageClassOf(face, hasLyrics(lyrics))}${stageRatio === undefined ? "" : " fixed-ratio"}`}
        style={stageRatio === undefined ? undefined : { aspectRatio: stageRatio }}
        onContextMenu={stageHasMenu(face, output !== undefined) ? openMenu : undefined}
      >
        <StageBody
          face={face}
          kind={kind}
          run={run}
          output={output}
          lowZoom={lowZoom}
          active={active}
          sources={sources}
          lyrics={lyrics}
          memoryKey={playbackKey(nodeId, identity)}
          identity={identity}
          selected={props.selected}
          fallbackText={props.fallbackText}
          onSync={props.onSync}
          onMeasured={onMeasured}
        />
      </div>
      {menu !== null ? <OutputContextMenu output={menu.output} x={menu.x} y={menu.y} onClose={closeMenu} /> : null}
    </div>
  );
}
