// The page's media player refuses the app's own scheme, so a tile's clip is
// fetched once, kept as a Blob and played from its object URL.

import { useEffect, useState } from "react";

const clips = new Map<string, Promise<string>>();

/** The object URL of an embedded clip; fetched on the first call only. A failed fetch is tried again next time. */
export function previewClipUrl(url: string): Promise<string> {
  const known = clips.get(url);
  if (known !== undefined) return known;
  const pending = fetch(url)
    .then((response) => {
      if (!response.ok) throw new Error(`preview clip answered ${response.status}`);
      return response.blob();
    })
    .then((blob) => URL.createObjectURL(blob));
  clips.set(url, pending);
  pending.catch(() => clips.delete(url));
  return pending;
}

/** The playable URL of a clip while `url` is set; null until it is ready or when it cannot be had. */
export function usePreviewClip(url: string | undefined): string | null {
  const [ready, setReady] = useState<{ url: string; objectUrl: string } | null>(null);
  useEffect(() => {
    if (url === undefined) return undefined;
    let current = true;
    previewClipUrl(url).then(
      (objectUrl) => {
        if (current) setReady({ url, objectUrl });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [url]);
  return url !== undefined && ready?.url === url ? ready.objectUrl : null;
}
