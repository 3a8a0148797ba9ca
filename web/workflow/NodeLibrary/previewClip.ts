// The page's media player refuses the app's own scheme, so a tile's clip is
// fetched once and kept as a Blob. Each tile that shows it plays from an
// object URL of its own, revoked when the tile lets go: a tile that replays
// a lost read of the Blob under a new URL takes nothing from the others.

import { useEffect, useState } from "react";

import type { PlaySource } from "../blobReplay/blobReplay";

const clips = new Map<string, Promise<Blob>>();

/** The bytes of an embedded clip; fetched on the first call only. A failed fetch is tried again next time. */
export function previewClipBlob(url: string): Promise<Blob> {
  const known = clips.get(url);
  if (known !== undefined) return known;
  const pending = fetch(url).then((response) => {
    if (!response.ok) throw new Error(`preview clip answered ${response.status}`);
    return response.blob();
  });
  clips.set(url, pending);
  pending.catch(() => clips.delete(url));
  return pending;
}

/** The playable clip while `url` is set; null until it is ready or when it cannot be had. */
export function usePreviewClip(url: string | undefined): Required<PlaySource> | null {
  const [ready, setReady] = useState<{ clip: string; source: Required<PlaySource> } | null>(null);
  useEffect(() => {
    if (url === undefined) return undefined;
    let current = true;
    let made: string | undefined;
    previewClipBlob(url).then(
      (blob) => {
        if (!current) return;
        made = URL.createObjectURL(blob);
        setReady({ clip: url, source: { url: made, blob } });
      },
      () => undefined,
    );
    return () => {
      current = false;
      if (made === undefined) return;
      URL.revokeObjectURL(made);
      // A revoked URL is never handed out again, should the same clip come back.
      setReady((before) => (before?.source.url === made ? null : before));
    };
  }, [url]);
  return url !== undefined && ready?.clip === url ? ready.source : null;
}
