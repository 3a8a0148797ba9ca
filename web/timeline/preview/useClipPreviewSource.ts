import { useEffect, useState } from "react";

import { resolveMediaPreviewUrl } from "../../bridge";
import { errorText } from "../../shell";
import type { TimelineClip } from "../model";
import { clipLocalPath, clipRemoteUrl } from "./previewModel";

export interface ClipPreviewSource {
  url: string | undefined;
  error: string | undefined;
}

const NONE: ClipPreviewSource = { url: undefined, error: undefined };

/**
 * The URL a media element can play for the clip. Resolved again only when
 * the clip's kind, local path or remote URL change: a trim or a move keeps
 * the element and its loaded media.
 */
export function useClipPreviewSource(clip: TimelineClip | undefined): ClipPreviewSource {
  const kind = clip?.kind;
  const localPath = clip === undefined ? undefined : clipLocalPath(clip);
  const remoteUrl = clip === undefined ? undefined : clipRemoteUrl(clip);
  const [source, setSource] = useState<ClipPreviewSource>(NONE);
  useEffect(() => {
    if (kind === undefined || kind === "text") {
      setSource(NONE);
      return undefined;
    }
    if (localPath === undefined) {
      setSource({ url: remoteUrl, error: undefined });
      return undefined;
    }
    let current = true;
    setSource(NONE);
    resolveMediaPreviewUrl(localPath).then(
      (url) => {
        if (current) setSource({ url, error: undefined });
      },
      (error: unknown) => {
        console.error("[Preview] Failed to resolve timeline clip preview", error);
        const message = error === undefined || error === null ? "" : errorText(error);
        if (current) setSource({ url: undefined, error: message !== "" ? message : "Preview unavailable" });
      },
    );
    return () => {
      current = false;
    };
  }, [kind, localPath, remoteUrl]);
  return source;
}
