// The shown output of each media kind, once the area may load media.

import { useViewportStore } from "@xyflow/react";
import { Film, ImageIcon, Play } from "lucide-react";
import { useLayoutEffect, useState } from "react";

import { useSettingsTranslation } from "../../i18n";
import type { OutputAsset } from "../../model";
import { AudioPlayer } from "./AudioPlayer";
import { useDisplaySizedPicture, zoomStep } from "./displaySizedImage";
import type { ShownLyrics } from "./lyricsLines";
import { spectrumAllowed, useAudioSource } from "./useAudioSource";
import { VideoPlayer } from "./VideoPlayer";

export interface FailureHandlers {
  onFailed(url: string | undefined): void;
  onMeasured(width: number, height: number): void;
}

// Box widths are taken in steps, so that resizing a node makes a new copy
// only now and then.
const BOX_STEP = 64;

/** The laid-out width of the element's box, in steps of BOX_STEP; 0 before layout. */
function useBoxWidth(): [(element: HTMLElement | null) => void, number] {
  const [element, setElement] = useState<HTMLElement | null>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const box = element?.parentElement;
    if (!box) return undefined;
    const measure = () => setWidth(Math.ceil(box.clientWidth / BOX_STEP) * BOX_STEP);
    measure();
    if (typeof ResizeObserver !== "function") return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, [element]);
  return [setElement, width];
}

export function ImageView({ url, output, onFailed, onMeasured }: FailureHandlers & { url?: string; output?: OutputAsset }) {
  const { t } = useSettingsTranslation();
  const [boxRef, boxWidth] = useBoxWidth();
  // Read as a step, so that zooming renders the picture again only when a new copy is due.
  const zoom = useViewportStore((state) => zoomStep(state.transform[2]));
  const picture = useDisplaySizedPicture(url, boxWidth, zoom);
  if (url === undefined) {
    return (
      <div className="graph-node-image-placeholder">
        <ImageIcon size={22} aria-hidden="true" />
        <span>{t("workflowCanvas.preview.generatedImage")}</span>
      </div>
    );
  }
  return (
    <img
      ref={boxRef}
      className="graph-node-image"
      src={picture?.url}
      alt={output?.name || t("workflowCanvas.preview.generatedImage")}
      decoding="async"
      draggable={false}
      onLoad={(event) =>
        onMeasured(
          picture?.natural?.width ?? event.currentTarget.naturalWidth,
          picture?.natural?.height ?? event.currentTarget.naturalHeight,
        )
      }
      // A failing copy falls back to nothing better: the original is what failed.
      onError={() => onFailed(url)}
    />
  );
}

export interface VideoViewProps extends FailureHandlers {
  output: OutputAsset | undefined;
  posterUrl?: string;
  videoUrl?: string;
  /** A muted frame stands in for a missing poster when zoomed out. */
  stillUrl?: string;
  playable: boolean;
  playing: boolean;
  pending: boolean;
  memoryKey: string;
  onPlay(): void;
  onEnded(): void;
}

export function VideoView(props: VideoViewProps) {
  const { t } = useSettingsTranslation();
  const { output, posterUrl, videoUrl, stillUrl, playable, playing, pending, memoryKey, onFailed, onMeasured } = props;
  if (playing && videoUrl !== undefined && !pending) {
    return (
      <VideoPlayer
        key={`${memoryKey}|${videoUrl}`}
        src={videoUrl}
        poster={posterUrl}
        name={output?.name || t("workflowCanvas.preview.video")}
        memoryKey={memoryKey}
        autoPlay
        onEnded={props.onEnded}
        onError={() => onFailed(videoUrl)}
        onMeasured={onMeasured}
      />
    );
  }
  return (
    <div className="graph-node-video-poster">
      {posterUrl !== undefined ? (
        <img
          className="graph-node-image"
          src={posterUrl}
          alt=""
          decoding="async"
          draggable={false}
          onLoad={(event) => onMeasured(event.currentTarget.naturalWidth, event.currentTarget.naturalHeight)}
          onError={() => onFailed(posterUrl)}
        />
      ) : stillUrl !== undefined ? (
        <video
          className="graph-node-video-still"
          src={stillUrl}
          muted
          preload="metadata"
          tabIndex={-1}
          onLoadedMetadata={(event) => onMeasured(event.currentTarget.videoWidth, event.currentTarget.videoHeight)}
          onError={() => onFailed(stillUrl)}
        />
      ) : !playable ? (
        <Film size={28} className="graph-node-media-icon" aria-hidden="true" />
      ) : null}
      {playable ? (
        <button
          type="button"
          className="graph-node-video-play nodrag"
          aria-label={t("workflowCanvas.video.playVideo")}
          title={t("workflowCanvas.video.play")}
          disabled={playing && pending}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={props.onPlay}
        >
          <Play size={18} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
}

const PLACEHOLDER_BARS = Array.from({ length: 16 }, (_, index) => 18 + 9 * (index % 5));

export interface AudioViewProps {
  /** The resolved local URL, else the first usable candidate. */
  source?: string;
  /** Played until the prepared URL exists. */
  fallback?: string;
  lyrics: ShownLyrics;
  memoryKey: string;
  onFailed(url: string | undefined): void;
}

export function AudioView({ source, fallback, lyrics, memoryKey, onFailed }: AudioViewProps) {
  const { t } = useSettingsTranslation();
  const prepared = useAudioSource(source);
  const played = prepared ?? (fallback === undefined ? undefined : { url: fallback });
  if (played === undefined) {
    return (
      <div className="graph-node-audio-placeholder">
        <div className="graph-node-audio-placeholder-bars" aria-hidden="true">
          {PLACEHOLDER_BARS.map((height, index) => (
            <span key={index} style={{ height }} />
          ))}
        </div>
        <span>{t("workflowCanvas.preview.audio")}</span>
      </div>
    );
  }
  return (
    <AudioPlayer
      key={`${memoryKey}|${played.url}`}
      src={played.url}
      blob={played.blob}
      spectrum={spectrumAllowed(source)}
      lyrics={lyrics}
      memoryKey={memoryKey}
      onError={() => onFailed(played.url)}
    />
  );
}
