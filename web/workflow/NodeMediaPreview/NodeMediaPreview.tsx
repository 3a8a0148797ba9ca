// The media area of a canvas node: what the node's run is doing, and once it
// has produced something, the output itself. Media load only while the area
// is on screen and the canvas is not zoomed far out; a video's file only
// once the user presses play.

import { useViewportStore } from "@xyflow/react";
import { useCallback, useEffect, useMemo, useState, type MouseEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import type { NodeRun, OutputAsset } from "../../model";
import {
  OutputContextMenu,
  isLocalPreviewUrl,
  mediaAspectRatioFor,
  outputMediaUrls,
  previewMediaPath,
  rememberMediaAspectRatio,
  useOutputsStore,
} from "../../outputs";
import { useSettingsStore } from "../../shell";
import { useTimelineStore } from "../../timeline";
import { useLocalMediaUrl } from "../graphDrag/useLocalMediaUrl";
import { KindIcon } from "../StudioNode/KindIcon";
import { hasLyrics, shownLyricsOf } from "./lyricsLines";
import { AudioView, ImageView, VideoView } from "./MediaViews";
import { playbackKey } from "./playbackMemory";
import {
  LOW_ZOOM,
  areaHeightOf,
  isMediaActive,
  isRunning,
  previewIdentity,
  shownOutputOf,
  type PreviewKind,
} from "./previewModel";
import { FailedPreview, RunningPreview } from "./RunPreview";
import { TextPreview } from "./TextPreview";
import { useFailedUrls } from "./useFailedUrls";
import { useLyricsRecovery } from "./useLyricsRecovery";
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

const withoutFailed = (urls: readonly (string | undefined)[], failed: ReadonlySet<string>): string[] =>
  [...new Set(urls.filter((url): url is string => url !== undefined && url !== ""))].filter((url) => !failed.has(url));

export function NodeMediaPreview(props: NodeMediaPreviewProps) {
  const { nodeId, run, previewReady, selected } = props;
  const kind = previewKindOf(props.kind);
  const { t } = useSettingsTranslation();
  const lowZoom = useViewportStore((state) => state.transform[2] < LOW_ZOOM);
  const showAtLowZoom = useSettingsStore((state) => state.showMediaPreviewsAtLowZoom);
  const output = useOutputsStore((state) => shownOutputOf(state.outputs, run, kind));
  const identity = previewIdentity(output, kind, run);
  const active = isMediaActive(props.visible || kind === "text", lowZoom, showAtLowZoom, kind);
  const running = isRunning(run);
  const memoryKey = playbackKey(nodeId, identity);

  const [measured, setMeasured] = useState<{ identity: string; ratio: string } | null>(null);
  const onMeasured = useCallback(
    (width: number, height: number) => {
      const ratio = rememberMediaAspectRatio(identity, width, height);
      if (ratio !== undefined) setMeasured((before) => (before?.identity === identity && before.ratio === ratio ? before : { identity, ratio }));
    },
    [identity],
  );

  // Loading: which URLs exist, which failed, and which local files to resolve.
  const [failed, markFailed] = useFailedUrls(output);
  const [playingIdentity, setPlayingIdentity] = useState<string | null>(null);
  const playing = playingIdentity === identity && active;
  useEffect(() => {
    if (!active) setPlayingIdentity(null);
  }, [active]);

  const urls = useMemo(() => (output === undefined || kind === "text" ? undefined : outputMediaUrls(output, kind)), [output, kind]);
  const path = output === undefined || kind === "text" ? undefined : previewMediaPath(output, kind);
  const posterPath = kind === "video" ? (output?.thumbnailPath ?? output?.firstFramePath) : undefined;
  const poster = useLocalMediaUrl(
    active && kind === "video" ? posterPath : undefined,
    urls?.previewPosterUrls[0] ?? output?.thumbnailUrl,
  );
  const posterCandidates = withoutFailed([poster.url, ...(urls?.previewPosterUrls ?? [])], failed).filter(
    (url) => !poster.pending || isLocalPreviewUrl(url),
  );
  const posterUrl = posterCandidates[0];
  const stillNeeded = kind === "video" && lowZoom && showAtLowZoom && posterUrl === undefined && !poster.pending;
  const knownUrl =
    kind === "video"
      ? urls?.previewVideoUrls[0]
      : kind === "image"
        ? urls?.previewImageUrls[0]
        : urls?.activeMediaUrls[0]?.startsWith("blob:")
          ? urls.activeMediaUrls[0]
          : undefined;
  const resolveMain = active && (kind !== "video" || playing || stillNeeded);
  const main = useLocalMediaUrl(resolveMain ? path : undefined, knownUrl, kind === "audio");
  const usable = (candidates: readonly string[] | undefined) =>
    withoutFailed([main.url, ...(candidates ?? [])], failed).filter((url) => !main.pending || isLocalPreviewUrl(url));

  // The hooks' answers are new objects at every render; their retries are not.
  const { retry: retryMain } = main;
  const { retry: retryPoster } = poster;
  const onFailed = useCallback(
    (url: string | undefined) => {
      markFailed(url);
      if (url === undefined) return;
      retryMain(url);
      retryPoster(url);
    },
    [markFailed, retryMain, retryPoster],
  );

  const lyrics = useMemo(() => shownLyricsOf(output?.metadata), [output?.metadata]);
  useLyricsRecovery(nodeId, kind === "audio" ? output : undefined, active);

  const [menu, setMenu] = useState<{ output: OutputAsset; x: number; y: number } | null>(null);
  const openMenu = (event: MouseEvent) => {
    if (output === undefined) return;
    event.preventDefault();
    event.stopPropagation();
    useTimelineStore.getState().selectClip(null);
    useOutputsStore.getState().selectOutput(output.id, output);
    setMenu({ output, x: event.clientX, y: event.clientY });
  };

  const ready = !running && previewReady;
  const stageRatio = !ready
    ? props.aspectRatio
    : ((measured?.identity === identity ? measured.ratio : undefined) ?? mediaAspectRatioFor(identity) ?? props.aspectRatio);
  const height = stageRatio === undefined ? areaHeightOf(kind, props.previewHeight, hasLyrics(lyrics)) : undefined;

  let body: React.ReactNode;
  let stateClass: string;
  let withMenu = false;
  if (running && run !== undefined) {
    stateClass = "graph-node-preview empty running";
    body = <RunningPreview run={run} ticking={active && !lowZoom} />;
  } else if (run?.status === "failed") {
    stateClass = "graph-node-preview empty failed";
    body = <FailedPreview run={run} onSync={props.onSync} />;
  } else if (!previewReady && !(kind === "text" && props.fallbackText)) {
    stateClass = "graph-node-preview empty";
    body = (
      <>
        <KindIcon kind={kind} size={24} className="graph-node-media-icon" />
        <span className="graph-node-preview-caption">{t("workflowCanvas.preview.runToPreview")}</span>
      </>
    );
  } else if (kind !== "text" && !active) {
    stateClass = "graph-node-preview thumbnail-only";
    withMenu = true;
    body = <KindIcon kind={kind} size={28} className="graph-node-media-icon" />;
  } else if (kind === "video") {
    stateClass = "graph-node-preview video-result";
    withMenu = true;
    const videoUrl = usable(urls?.previewVideoUrls)[0];
    body = (
      <VideoView
        output={output}
        posterUrl={posterUrl}
        videoUrl={videoUrl}
        stillUrl={stillNeeded ? videoUrl : undefined}
        playable={output?.path !== undefined || (urls?.previewVideoUrls.length ?? 0) > 0}
        playing={playing}
        pending={main.pending}
        memoryKey={memoryKey}
        onPlay={() => setPlayingIdentity(identity)}
        // An unselected node gives its picture back when the video is over.
        onEnded={() => {
          if (!selected) setPlayingIdentity(null);
        }}
        onFailed={onFailed}
        onMeasured={onMeasured}
      />
    );
  } else if (kind === "image") {
    stateClass = "graph-node-preview image-result";
    withMenu = true;
    body = <ImageView url={usable(urls?.previewImageUrls)[0]} output={output} onFailed={onFailed} onMeasured={onMeasured} />;
  } else if (kind === "audio") {
    stateClass = `graph-node-preview audio-result ${hasLyrics(lyrics) ? "has-lyrics" : "no-lyrics"}`;
    withMenu = true;
    const candidates = usable(urls?.activeMediaUrls);
    body = (
      <AudioView
        source={candidates[0]}
        fallback={candidates.find((url) => url !== main.url)}
        lyrics={lyrics}
        memoryKey={memoryKey}
        onFailed={onFailed}
      />
    );
  } else {
    stateClass = "graph-node-preview text-result";
    withMenu = output !== undefined;
    body = <TextPreview output={output} fallbackText={props.fallbackText} />;
  }

  return (
    <div className="graph-node-media" style={height === undefined ? undefined : { height }}>
      <div
        className={`graph-node-media-stage ${stateClass}${stageRatio === undefined ? "" : " fixed-ratio"}`}
        style={stageRatio === undefined ? undefined : { aspectRatio: stageRatio }}
        onContextMenu={withMenu ? openMenu : undefined}
      >
        {body}
      </div>
      {menu !== null ? <OutputContextMenu output={menu.output} x={menu.x} y={menu.y} onClose={() => setMenu(null)} /> : null}
    </div>
  );
}
