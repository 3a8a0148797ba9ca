// Turns a local media path into a URL the window can show. A URL that fails to
// show is replaced once by freshly read bytes; a second failure is final.

import { useCallback, useEffect, useRef, useState } from "react";

import { resolveMediaPreviewUrl } from "../../bridge";
import { isLocalPreviewUrl } from "../../outputs";

interface Resolved {
  path: string;
  url?: string;
}

export interface LocalMediaUrl {
  pending: boolean;
  url?: string;
  retry(failedUrl: string): void;
}

export function useLocalMediaUrl(path?: string, fallbackUrl?: string, preferBytes = false): LocalMediaUrl {
  const usableFallback = fallbackUrl !== undefined && isLocalPreviewUrl(fallbackUrl) ? fallbackUrl : undefined;
  const [resolved, setResolved] = useState<Resolved | null>(() =>
    path !== undefined && usableFallback !== undefined ? { path, url: usableFallback } : null,
  );
  const [retries, setRetries] = useState(0);
  const retried = useRef(new Set<string>());

  useEffect(() => {
    if (path === undefined || path === "") return;
    const wasRetried = retried.current.has(path);
    if (!wasRetried && usableFallback !== undefined) {
      setResolved((current) =>
        current?.path === path && current.url === usableFallback ? current : { path, url: usableFallback },
      );
      return;
    }
    let current = true;
    resolveMediaPreviewUrl(path, { preferBlob: preferBytes, refresh: wasRetried }).then(
      (url) => {
        if (current) setResolved({ path, url });
      },
      (error: unknown) => {
        console.error("[MediaPreview] Could not read local media", error);
        if (current) setResolved({ path });
      },
    );
    return () => {
      current = false;
    };
  }, [path, preferBytes, retries, usableFallback]);

  const ownPair = path !== undefined && path !== "" && resolved?.path === path;
  const url = ownPair ? resolved.url : undefined;
  const retry = useCallback(
    (failedUrl: string) => {
      if (path === undefined || url !== failedUrl || retried.current.has(path)) return;
      retried.current.add(path);
      setRetries((count) => count + 1);
    },
    [path, url],
  );
  return { pending: path !== undefined && path !== "" && !ownPair, url, retry };
}
