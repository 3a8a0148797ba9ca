// The URL an audio player plays: a local preview URL as it is; a remote file
// fetched once into a Blob URL, so that the waveform and the player read the
// same bytes and the remote server is asked only once. The Blob is kept with
// its URL: a player whose read of it was lost plays it again from a new URL.

import { useEffect, useState } from "react";

import { isLocalPreviewUrl } from "../../outputs";
import type { PlaySource } from "../blobReplay/blobReplay";

interface Prepared {
  source: string;
  url: string;
  blob: Blob;
}

export function useAudioSource(source: string | undefined): PlaySource | undefined {
  const [prepared, setPrepared] = useState<Prepared | null>(null);
  const local = source !== undefined && isLocalPreviewUrl(source);
  const remote = source !== undefined && !local && /^https?:/i.test(source);

  useEffect(() => {
    if (!remote || source === undefined) return undefined;
    const abort = new AbortController();
    let made: string | undefined;
    fetch(source, { cache: "force-cache", signal: abort.signal })
      .then(async (response) => {
        if (!response.ok) throw new Error(`Failed to fetch audio preview: ${response.status}`);
        const blob = await response.blob();
        if (abort.signal.aborted) return;
        made = URL.createObjectURL(blob);
        setPrepared({ source, url: made, blob });
      })
      .catch((error: unknown) => {
        if (!abort.signal.aborted) console.warn("[AudioPreview] Failed to resolve audio preview URL.", error);
      });
    return () => {
      abort.abort();
      if (made !== undefined) URL.revokeObjectURL(made);
    };
  }, [remote, source]);

  if (source === undefined) return undefined;
  if (local) return { url: source };
  return prepared !== null && prepared.source === source ? { url: prepared.url, blob: prepared.blob } : undefined;
}

/** A source whose samples the window lets the page read: its own previews and plain loopback HTTP. */
export function spectrumAllowed(source: string | undefined): boolean {
  if (source === undefined) return false;
  if (isLocalPreviewUrl(source)) return true;
  try {
    const url = new URL(source);
    return url.protocol === "http:" && (url.hostname === "127.0.0.1" || url.hostname === "localhost");
  } catch {
    return false;
  }
}
