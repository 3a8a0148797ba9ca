// Under load the web engine now and then ends its read of a Blob before it
// has passed the bytes on, and a player fed from the Blob's object URL fails
// as if the media were unsupported. The bytes are still here: a new object
// URL of the same Blob plays. A player whose source is such a Blob takes a
// failure of that kind through this replay, a few times at most and spaced,
// so that a burst of lost reads can pass; every other failure shows at once.

import { delay } from "../../shell";

/** A URL a player plays, with the Blob it was made of when the studio made it of a Blob it holds. */
export interface PlaySource {
  url: string;
  blob?: Blob;
}

/** `MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED`: what a lost Blob read looks like. */
const SOURCE_NOT_SUPPORTED = 4;

/** The wait before each replay; one replay per entry. */
export const REPLAY_DELAYS_MS: readonly number[] = [300, 900];

/** What the replay reads and sets of a media element. */
export interface ReplayedMedia extends Pick<HTMLMediaElement, "src" | "paused" | "autoplay"> {
  readonly error: Pick<MediaError, "code"> | null;
}

export interface ObjectUrls {
  create(blob: Blob): string;
  revoke(url: string): void;
}

const pageObjectUrls: ObjectUrls = {
  create: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
};

export interface BlobReplayOptions<E extends ReplayedMedia> {
  source: PlaySource;
  /** Plays the element as its player does. */
  start(element: E): Promise<void>;
  /** How a play that failed for good shows: as it would without the replay. */
  onPlayFailed(error: unknown): void;
  wait?: (ms: number) => Promise<void>;
  urls?: ObjectUrls;
}

export interface BlobReplay<E extends ReplayedMedia> {
  /** Starts the element; a lost read of its Blob is played again, any other failure goes to `onPlayFailed`. */
  play(element: E): void;
  /** The element's error event: true when a replay takes the failure over, false when it is to show. */
  errored(element: E): boolean;
  /**
   * The person paused the element: a replay it waits for still renews the
   * source, but leaves it paused. A press of Play before the wait ends
   * wants it played again.
   */
  paused(element: E): void;
  /** The player is gone: a pending replay does nothing and the URL the replay made is revoked. */
  dispose(): void;
}

function isNotSupported(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "NotSupportedError";
}

interface Failure {
  replaying: boolean;
  /** The element is to play once its source is renewed: it was meant to when the source failed, and not paused since. */
  wanted: boolean;
}

export function createBlobReplay<E extends ReplayedMedia>(options: BlobReplayOptions<E>): BlobReplay<E> {
  const { source, start, onPlayFailed, wait = delay, urls = pageObjectUrls } = options;
  const { blob } = source;
  let replays = 0;
  let disposed = false;
  let made: string | undefined;
  // One failure comes as the element's error event and as its pending play
  // rejected, both after the element took the failure's MediaError: each
  // MediaError is decided once. A failure without one stands alone.
  const failures = new WeakMap<object, Failure>();
  // The replays still waiting, with the element each is for.
  const waiting = new Map<Failure, E>();

  const ours = (url: string) => blob !== undefined && (url === source.url || url === made);

  function failed(element: E, url: string, sourceLost: boolean, wanted: boolean): boolean {
    // An element of an engine without media errors has none at all.
    const error = element.error ?? null;
    const known = error === null ? undefined : failures.get(error);
    if (known !== undefined) {
      known.wanted ||= wanted;
      return known.replaying;
    }
    const pause = REPLAY_DELAYS_MS[replays];
    const replaying = !disposed && sourceLost && ours(url) && pause !== undefined;
    const failure = { replaying, wanted };
    if (error !== null) failures.set(error, failure);
    if (replaying) {
      replays += 1;
      waiting.set(failure, element);
      void wait(pause).then(() => {
        waiting.delete(failure);
        renew(element, url, failure);
      });
    }
    return replaying;
  }

  function renew(element: E, failedUrl: string, failure: Failure): void {
    // The player closed, or its source moved on while we waited.
    if (disposed || blob === undefined || element.src !== failedUrl) return;
    const before = made;
    made = urls.create(blob);
    element.src = made;
    // The player's own URL stays with the player, which may use it elsewhere.
    if (before !== undefined) urls.revoke(before);
    if (failure.wanted) play(element);
  }

  function play(element: E): void {
    const url = element.src;
    start(element).catch((error: unknown) => {
      if (!failed(element, url, isNotSupported(error), true)) onPlayFailed(error);
    });
  }

  return {
    play,
    errored: (element) =>
      failed(element, element.src, element.error?.code === SOURCE_NOT_SUPPORTED, !element.paused || element.autoplay),
    paused(element) {
      for (const [failure, of] of waiting) if (of === element) failure.wanted = false;
    },
    dispose() {
      disposed = true;
      if (made !== undefined) urls.revoke(made);
      made = undefined;
    },
  };
}
