// Where the media area's pictures and sounds come from: the output's URLs,
// local files resolved to URLs only while they are needed, the URLs that
// failed, and whether a video has been started.

import { useCallback, useEffect, useMemo, useState } from "react";

import type { OutputAsset } from "../../model";
import { outputMediaUrls, previewMediaPath } from "../../outputs";
import { useLocalMediaUrl } from "../graphDrag/useLocalMediaUrl";
import type { PreviewKind } from "./previewModel";
import { knownUrlOf, usableUrls } from "./previewStage";
import { useFailedUrls } from "./useFailedUrls";

export interface PreviewSourceFacts {
  output: OutputAsset | undefined;
  kind: PreviewKind;
  identity: string;
  active: boolean;
  /** Zoomed out far, with media still asked for there: a video shows a still. */
  lowZoomStill: boolean;
}

export function usePreviewSources({ output, kind, identity, active, lowZoomStill }: PreviewSourceFacts) {
  const [failed, markFailed] = useFailedUrls(output);
  const [playingIdentity, setPlayingIdentity] = useState<string | null>(null);
  const playing = playingIdentity === identity && active;
  useEffect(() => {
    if (!active) setPlayingIdentity(null);
  }, [active]);

  const urls = useMemo(() => (output === undefined || kind === "text" ? undefined : outputMediaUrls(output, kind)), [output, kind]);
  const path = output === undefined || kind === "text" ? undefined : previewMediaPath(output, kind);
  const posterPath = kind === "video" ? (output?.thumbnailPath ?? output?.firstFramePath) : undefined;
  const poster = useLocalMediaUrl(active && kind === "video" ? posterPath : undefined, urls?.previewPosterUrls[0] ?? output?.thumbnailUrl);
  const posterUrl = usableUrls(poster.url, urls?.previewPosterUrls ?? [], failed, poster.pending)[0];
  const stillNeeded = kind === "video" && lowZoomStill && posterUrl === undefined && !poster.pending;
  const resolveMain = active && (kind !== "video" || playing || stillNeeded);
  const main = useLocalMediaUrl(resolveMain ? path : undefined, knownUrlOf(kind, urls), kind === "audio");
  const usable = (candidates: readonly string[] | undefined) => usableUrls(main.url, candidates ?? [], failed, main.pending);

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

  return { urls, main, posterUrl, stillNeeded, usable, onFailed, playing, setPlayingIdentity };
}

export type PreviewSources = ReturnType<typeof usePreviewSources>;

/** The media's own ratio once measured, remembered for the next time the same output shows. */
export function useMeasuredRatio(identity: string, remember: (identity: string, width: number, height: number) => string | undefined) {
  const [measured, setMeasured] = useState<{ identity: string; ratio: string } | null>(null);
  const onMeasured = useCallback(
    (width: number, height: number) => {
      const ratio = remember(identity, width, height);
      if (ratio !== undefined) setMeasured((before) => (before?.identity === identity && before.ratio === ratio ? before : { identity, ratio }));
    },
    [identity, remember],
  );
  return { measuredRatio: measured?.identity === identity ? measured.ratio : undefined, onMeasured };
}
