// The replay of a lost Blob read for one player, living as long as the
// player keeps the same source.

import { useEffect, useMemo, useRef } from "react";

import { createBlobReplay, type BlobReplay, type PlaySource, type ReplayedMedia } from "./blobReplay";

interface Held<E extends ReplayedMedia> {
  source: PlaySource;
  replay: BlobReplay<E>;
}

const sameSource = (a: PlaySource, b: PlaySource) => a.url === b.url && a.blob === b.blob;

export function useBlobReplay<E extends ReplayedMedia>(
  source: PlaySource,
  start: (element: E) => Promise<void>,
  onPlayFailed: (error: unknown) => void,
): Omit<BlobReplay<E>, "dispose"> {
  const latest = useRef({ source, start, onPlayFailed });
  latest.current = { source, start, onPlayFailed };
  const held = useRef<Held<E> | null>(null);

  // A player that closes or changes its source lets its replay go; made at
  // the first press or failure, never in an effect, so that an element's
  // error before the effects have run is not missed.
  useEffect(
    () => () => {
      held.current?.replay.dispose();
      held.current = null;
    },
    [source.url, source.blob],
  );

  return useMemo(() => {
    const replay = (): BlobReplay<E> => {
      const current = latest.current.source;
      if (held.current !== null && sameSource(held.current.source, current)) return held.current.replay;
      held.current?.replay.dispose();
      const made = createBlobReplay<E>({
        source: current,
        start: (element) => latest.current.start(element),
        onPlayFailed: (error) => latest.current.onPlayFailed(error),
      });
      held.current = { source: current, replay: made };
      return made;
    };
    return {
      play: (element: E) => replay().play(element),
      errored: (element: E) => replay().errored(element),
      // Only a replay that exists can wait; a pause makes none.
      paused: (element: E) => held.current?.replay.paused(element),
    };
  }, []);
}
