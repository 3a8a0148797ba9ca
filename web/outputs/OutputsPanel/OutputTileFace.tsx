// The face of an output in the gallery: its picture, a duration or a text
// excerpt. It loads nothing until it is on screen and never retries a URL
// that failed.

import { FileText, Film, ImageIcon, Music } from "lucide-react";
import { useCallback, useEffect, useMemo, useState, type SyntheticEvent } from "react";

import { toAssetUrl } from "../../bridge";
import { cacheCloudThumbnail, cachedCloudThumbnailUrl } from "../cloudOutputs";
import { rememberImageAspectRatio } from "../mediaAspectRatios";
import { formatMediaClock, rememberMediaDuration, rememberedMediaDuration } from "../mediaDurations";
import { firstUntriedUrl, outputMediaUrls } from "../mediaUrls";
import { outputDurationSeconds, outputText } from "../outputReaders";
import { isLocalPreviewUrl, type OutputAsset } from "../outputsStore";
import { mainRemoteUrls } from "../remoteAvailability";
import { useVisibility } from "./useVisibility";

const EXCERPT_BYTES = 512;
const EXCERPT_LENGTH = 80;

export function textExcerpt(text: string): string {
  return text.trimStart().slice(0, EXCERPT_LENGTH).replace(/\s+/g, " ").trim();
}

/** The first bytes of a text file as UTF-8; empty when the answer is not OK. */
export async function fetchTextHead(url: string): Promise<string> {
  const response = await fetch(url, { headers: { Range: `bytes=0-${EXCERPT_BYTES - 1}` } });
  if (!response.ok) return "";
  const reader = response.body?.getReader();
  if (reader === undefined) return new TextDecoder().decode((await response.arrayBuffer()).slice(0, EXCERPT_BYTES));
  const chunks: Uint8Array[] = [];
  let size = 0;
  while (size < EXCERPT_BYTES) {
    const { done, value } = await reader.read();
    if (done || value === undefined) break;
    chunks.push(value);
    size += value.byteLength;
  }
  void reader.cancel().catch(() => undefined);
  const bytes = new Uint8Array(Math.min(size, EXCERPT_BYTES));
  let offset = 0;
  for (const chunk of chunks) {
    const part = chunk.subarray(0, bytes.length - offset);
    bytes.set(part, offset);
    offset += part.length;
    if (offset >= bytes.length) break;
  }
  return new TextDecoder().decode(bytes);
}

const defined = (values: (string | undefined)[]): string[] =>
  values.filter((value): value is string => value !== undefined && value !== "");

const displayUrl = (path: string | undefined): string | undefined => (path === undefined ? undefined : toAssetUrl(path));

const KIND_ICONS = { image: ImageIcon, video: Film, audio: Music, text: FileText } as const;

/** The cached cloud thumbnail of a shown image or video that has only its storage key. */
function useCloudThumbnail(output: OutputAsset): { url: string | undefined; waiting: boolean } {
  const wanted =
    (output.kind === "image" || output.kind === "video") &&
    output.key !== undefined &&
    output.path === undefined &&
    output.thumbnailPath === undefined;
  const [state, setState] = useState<{ key?: string; url?: string; done: boolean }>({ done: false });
  const known = cachedCloudThumbnailUrl(output);
  useEffect(() => {
    if (!wanted || known !== undefined || (state.key === output.key && state.done)) return undefined;
    let live = true;
    void cacheCloudThumbnail(output).then(
      (url) => live && setState({ key: output.key, url, done: true }),
      () => live && setState({ key: output.key, done: true }),
    );
    return () => {
      live = false;
    };
    // Keyed by the storage key: a new record object for the same key fetches nothing again.
  }, [wanted, known, output.key]);
  const url = known ?? (state.key === output.key ? state.url : undefined);
  return { url, waiting: wanted && url === undefined && !(state.key === output.key && state.done) };
}

/** Off screen a face is an empty frame: a gallery of hundreds mounts cheaply and loads only what is seen. */
/** The URLs each output failed to show, by output id, outliving the tiles that tried them. */
export type FailedUrlMemory = Map<string, ReadonlySet<string>>;

export function OutputTileFace({ output, failedUrls }: { output: OutputAsset; failedUrls?: FailedUrlMemory }) {
  const [ref, visible] = useVisibility<HTMLDivElement>();
  // Kept out here (and in the gallery's memory), so that a URL that failed stays failed when the
  // face leaves the view and comes back, or the tile is unmounted and mounted again.
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => failedUrls?.get(output.id) ?? new Set());
  const markFailed = useCallback(
    (url: string | undefined) => {
      if (url === undefined) return;
      setFailed((before) => {
        const next = new Set(before).add(url);
        failedUrls?.set(output.id, next);
        return next;
      });
    },
    [failedUrls, output.id],
  );
  if (!visible) {
    const Icon = KIND_ICONS[output.kind];
    return (
      <div ref={ref} className={`output-tile-face ${output.kind}`}>
        <span className="output-tile-symbol" aria-hidden="true">
          <Icon size={22} strokeWidth={1.5} />
        </span>
      </div>
    );
  }
  return <VisibleFace output={output} faceRef={ref} failed={failed} markFailed={markFailed} />;
}

/** A tile's face over its name: the gallery and the graph drag preview draw an output alike. */
export function OutputTileContent({ output, failedUrls }: { output: OutputAsset; failedUrls?: FailedUrlMemory }) {
  return (
    <>
      <OutputTileFace output={output} failedUrls={failedUrls} />
      <span className="output-tile-name">{output.name}</span>
    </>
  );
}

interface VisibleFaceProps {
  output: OutputAsset;
  faceRef: (element: HTMLDivElement | null) => void;
  failed: ReadonlySet<string>;
  markFailed: (url: string | undefined) => void;
}

function VisibleFace({ output, faceRef, failed, markFailed }: VisibleFaceProps) {
  const cloud = useCloudThumbnail(output);
  const urls = useMemo(() => outputMediaUrls(output, output.kind), [output]);

  const candidates = output.kind === "image" ? defined([output.thumbnailUrl, ...urls.previewImageUrls]) : urls.previewPosterUrls;
  const local = candidates.filter(isLocalPreviewUrl);
  const others = cloud.waiting ? [] : candidates.filter((url) => !isLocalPreviewUrl(url));
  const pictures =
    output.kind === "image"
      ? defined([displayUrl(output.thumbnailPath), ...local, cloud.url, displayUrl(output.path), ...others])
      : defined([displayUrl(output.thumbnailPath), displayUrl(output.firstFramePath), ...local, cloud.url, ...others]);
  const showsPicture = output.kind === "image" || output.kind === "video";
  const picture = showsPicture ? firstUntriedUrl([...new Set(pictures)], failed) : undefined;

  const media = defined([
    displayUrl(output.path),
    ...urls.previewVideoUrls,
    ...urls.previewAudioUrls,
    ...(output.kind === "text" ? mainRemoteUrls(output).slice(0, 1) : []),
  ]);
  const mediaUrl = firstUntriedUrl(media, failed);

  const identity = output.key ?? output.path;
  const [measured, setMeasured] = useState<{ url: string; seconds: number } | null>(null);
  const timed = output.kind === "video" || output.kind === "audio";
  const duration = timed
    ? ((measured !== null && measured.url === mediaUrl ? measured.seconds : undefined) ??
      outputDurationSeconds(output) ??
      rememberedMediaDuration(identity))
    : undefined;
  const onMetadata = (event: SyntheticEvent<HTMLMediaElement>) => {
    const element = event.currentTarget;
    const seconds = element.duration;
    if (mediaUrl !== undefined && Number.isFinite(seconds) && seconds > 0) {
      setMeasured({ url: mediaUrl, seconds });
      rememberMediaDuration(identity, seconds);
      if (picture === undefined && element instanceof HTMLVideoElement) element.currentTime = Math.min(0.01, seconds / 2);
    }
  };

  const excerpt = useTextExcerpt(output, mediaUrl, markFailed);
  const Icon = KIND_ICONS[output.kind];

  return (
    <div ref={faceRef} className={`output-tile-face ${output.kind}`}>
      {picture !== undefined ? (
        <img
          src={picture}
          alt=""
          // Rows mounting during a scroll decode their pictures off the frame.
          decoding="async"
          draggable={false}
          onLoad={(event) => rememberImageAspectRatio(event.currentTarget)}
          onError={() => markFailed(picture)}
        />
      ) : null}
      {output.kind === "video" && mediaUrl !== undefined && !cloud.waiting && (picture === undefined || duration === undefined) ? (
        <video
          src={mediaUrl}
          muted
          playsInline
          preload="metadata"
          hidden={picture !== undefined}
          onLoadedMetadata={onMetadata}
          onError={() => markFailed(mediaUrl)}
        />
      ) : null}
      {output.kind === "audio" && mediaUrl !== undefined && duration === undefined ? (
        <audio src={mediaUrl} muted preload="metadata" hidden onLoadedMetadata={onMetadata} onError={() => markFailed(mediaUrl)} />
      ) : null}
      {output.kind === "text" && excerpt !== "" ? <p className="output-tile-excerpt">{excerpt}</p> : null}
      {(output.kind === "audio" || output.kind === "text" ? output.kind === "audio" || excerpt === "" : picture === undefined) ? (
        <span className="output-tile-symbol" aria-hidden="true">
          <Icon size={22} strokeWidth={1.5} />
        </span>
      ) : null}
      {duration !== undefined ? <span className="output-tile-duration">{formatMediaClock(duration)}</span> : null}
    </div>
  );
}

function useTextExcerpt(
  output: OutputAsset,
  mediaUrl: string | undefined,
  markFailed: (url: string | undefined) => void,
): string {
  const own = output.kind === "text" ? outputText(output) : undefined;
  const [fetched, setFetched] = useState<{ url: string; text: string } | null>(null);
  const wanted = output.kind === "text" && own === undefined && mediaUrl !== undefined;
  useEffect(() => {
    if (!wanted || mediaUrl === undefined || fetched?.url === mediaUrl) return undefined;
    let live = true;
    fetchTextHead(mediaUrl).then(
      (text) => live && setFetched({ url: mediaUrl, text: textExcerpt(text) }),
      () => {
        if (!live) return;
        setFetched({ url: mediaUrl, text: "" });
        markFailed(mediaUrl);
      },
    );
    return () => {
      live = false;
    };
  }, [wanted, mediaUrl]);
  if (own !== undefined) return textExcerpt(own);
  return fetched !== null && fetched.url === mediaUrl ? fetched.text : "";
}
