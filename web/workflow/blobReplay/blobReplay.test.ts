import { describe, expect, it } from "vitest";

import { REPLAY_DELAYS_MS, createBlobReplay, type BlobReplay, type PlaySource, type ReplayedMedia } from "./blobReplay";

// What one press of Play meets in the engine: a lost read of the Blob (the
// error event with code 4, then the play rejected as not supported), the
// same failure still on the element (the play rejected, no new error),
// another failure, or playback.
type Outcome = "lost" | "still-lost" | "network" | "not-allowed" | "plays";

interface FakeMedia extends ReplayedMedia {
  src: string;
  paused: boolean;
  autoplay: boolean;
  error: { code: number } | null;
}

/** A media element as far as the replay sees it: a new source clears its error. */
function fakeMedia(src: string): FakeMedia {
  let current = src;
  const media: FakeMedia = {
    get src() {
      return current;
    },
    set src(next: string) {
      current = next;
      media.error = null;
      media.paused = true;
    },
    paused: true,
    autoplay: false,
    error: null,
  };
  return media;
}

const HELD = "blob:page/held";
const clipBytes = new Blob(["RIFF....WAVE"], { type: "audio/wav" });

const notSupported = () => new DOMException("The operation is not supported.", "NotSupportedError");

function player(outcomes: Outcome[], source: PlaySource = { url: HELD, blob: clipBytes }, src = source.url) {
  const element = fakeMedia(src);
  const shown: string[] = [];
  const waits: number[] = [];
  const created: Blob[] = [];
  const revoked: string[] = [];
  const startedFrom: string[] = [];
  const pending: (() => void)[] = [];
  let replay: BlobReplay<FakeMedia> | undefined = undefined;

  // The player's error handler: what the replay leaves shows as before.
  const errorEvent = (code: number) => {
    element.error = { code };
    if (!replay?.errored(element)) shown.push(`error ${code}`);
  };

  replay = createBlobReplay<FakeMedia>({
    source,
    start(media) {
      startedFrom.push(media.src);
      media.paused = false;
      const outcome = outcomes.shift() ?? "plays";
      if (outcome === "lost") {
        errorEvent(4);
        return Promise.reject(notSupported());
      }
      if (outcome === "still-lost") return Promise.reject(notSupported());
      if (outcome === "network") {
        errorEvent(2);
        return new Promise(() => undefined);
      }
      media.paused = true;
      if (outcome === "not-allowed") return Promise.reject(new DOMException("Not allowed.", "NotAllowedError"));
      media.paused = false;
      media.error = null;
      return Promise.resolve();
    },
    onPlayFailed: (error) => shown.push(`play ${(error as DOMException).name}`),
    wait(ms) {
      waits.push(ms);
      return new Promise((resolve) => pending.push(() => resolve()));
    },
    urls: {
      create(blob) {
        created.push(blob);
        return `blob:page/replay-${created.length}`;
      },
      revoke: (url) => revoked.push(url),
    },
  });

  /** Lets every wait asked for so far end, and the replays they hold run. */
  const waitsEnd = async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    while (pending.length > 0) {
      for (const end of pending.splice(0)) end();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
  return { element, replay, shown, waits, created, revoked, startedFrom, errorEvent, waitsEnd };
}

describe("the replay of a lost Blob read", () => {
  it("plays again from a new object URL of the same Blob after one lost read", async () => {
    const { element, replay, shown, waits, created, startedFrom, waitsEnd } = player(["lost", "plays"]);
    replay.play(element);
    await waitsEnd();
    expect(shown).toEqual([]);
    expect(created).toHaveLength(1);
    expect(created[0]).toBe(clipBytes);
    expect(startedFrom).toEqual([HELD, "blob:page/replay-1"]);
    expect(element.src).toBe("blob:page/replay-1");
    expect(element.paused).toBe(false);
    // One failure, though it came as both the error event and the rejected play.
    expect(waits).toEqual([REPLAY_DELAYS_MS[0]]);
  });

  it("replays twice, waiting longer the second time, and then shows the third lost read as before", async () => {
    const { element, replay, shown, waits, created, revoked, startedFrom, waitsEnd } = player(["lost", "lost", "lost", "plays"]);
    replay.play(element);
    await waitsEnd();
    expect(REPLAY_DELAYS_MS).toHaveLength(2);
    expect(waits).toEqual([...REPLAY_DELAYS_MS]);
    expect((waits[1] ?? 0) > (waits[0] ?? 0)).toBe(true);
    expect(startedFrom).toEqual([HELD, "blob:page/replay-1", "blob:page/replay-2"]);
    expect(created).toEqual([clipBytes, clipBytes]);
    expect(shown).toEqual(["error 4", "play NotSupportedError"]);
    // The first replay's URL went when the second replaced it; the player's own URL is the player's.
    expect(revoked).toEqual(["blob:page/replay-1"]);
    replay.dispose();
    expect(revoked).toEqual(["blob:page/replay-1", "blob:page/replay-2"]);
  });

  it.each([
    { case: "a network error", outcome: "network" as const, source: { url: HELD, blob: clipBytes }, src: HELD, shows: ["error 2"] },
    { case: "a refused play", outcome: "not-allowed" as const, source: { url: HELD, blob: clipBytes }, src: HELD, shows: ["play NotAllowedError"] },
    {
      case: "a lost read of an asset URL",
      outcome: "lost" as const,
      source: { url: "http://asset.localhost:4000/k/w/song.wav" },
      src: "http://asset.localhost:4000/k/w/song.wav",
      shows: ["error 4", "play NotSupportedError"],
    },
    {
      case: "a lost read of a URL not made of the held Blob",
      outcome: "lost" as const,
      source: { url: HELD, blob: clipBytes },
      src: "https://cdn.example/song.mp3",
      shows: ["error 4", "play NotSupportedError"],
    },
  ])("shows $case at once and replays nothing", async ({ outcome, source, src, shows }) => {
    const { element, replay, shown, waits, created, startedFrom, waitsEnd } = player([outcome], source, src);
    replay.play(element);
    await waitsEnd();
    expect(shown).toEqual(shows);
    expect(waits).toEqual([]);
    expect(created).toEqual([]);
    expect(startedFrom).toEqual([src]);
  });

  it("replays a lost read that follows a failure which showed", async () => {
    const { element, replay, shown, created, startedFrom, waitsEnd } = player(["not-allowed", "lost", "plays"]);
    replay.play(element);
    await waitsEnd();
    expect(shown).toEqual(["play NotAllowedError"]);
    replay.play(element);
    await waitsEnd();
    expect(shown).toEqual(["play NotAllowedError"]);
    expect(created).toEqual([clipBytes]);
    expect(startedFrom).toEqual([HELD, HELD, "blob:page/replay-1"]);
    expect(element.paused).toBe(false);
  });

  it("renews a source lost before Play without playing it, and plays it at the next press", async () => {
    const { element, replay, shown, created, startedFrom, errorEvent, waitsEnd } = player(["plays"]);
    errorEvent(4);
    await waitsEnd();
    expect([shown, created, startedFrom]).toEqual([[], [clipBytes], []]);
    expect(element.src).toBe("blob:page/replay-1");
    replay.play(element);
    await waitsEnd();
    expect(startedFrom).toEqual(["blob:page/replay-1"]);
    expect(element.paused).toBe(false);
  });

  it("plays a clip that autoplays again after a lost read", async () => {
    const { element, shown, startedFrom, errorEvent, waitsEnd } = player(["plays"]);
    element.autoplay = true;
    errorEvent(4);
    await waitsEnd();
    expect(shown).toEqual([]);
    expect(startedFrom).toEqual(["blob:page/replay-1"]);
  });

  it("leaves alone a player that closed or took another source while it waited", async () => {
    const closed = player(["lost"]);
    closed.replay.play(closed.element);
    closed.replay.dispose();
    await closed.waitsEnd();
    expect([closed.created, closed.startedFrom, closed.element.src]).toEqual([[], [HELD], HELD]);

    const moved = player(["lost"]);
    moved.replay.play(moved.element);
    moved.element.src = "blob:page/next-output";
    await moved.waitsEnd();
    expect([moved.created, moved.startedFrom, moved.element.src]).toEqual([[], [HELD], "blob:page/next-output"]);
  });
});

describe("a pause while a replay waits", () => {
  const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

  it("renews the source but leaves the element paused, and the next press plays it", async () => {
    const { element, replay, shown, created, startedFrom, waitsEnd } = player(["lost", "plays"]);
    replay.play(element);
    await tick();
    // The person presses Pause while the engine's first play still shows.
    element.paused = true;
    replay.paused(element);
    await waitsEnd();
    expect([startedFrom, created, shown]).toEqual([[HELD], [clipBytes], []]);
    expect(element.src).toBe("blob:page/replay-1");
    expect(element.paused).toBe(true);
    replay.play(element);
    await waitsEnd();
    expect(startedFrom).toEqual([HELD, "blob:page/replay-1"]);
    expect(element.paused).toBe(false);
  });

  it("plays once after the wait when Play is pressed again before it ends", async () => {
    const { element, replay, shown, created, startedFrom, waits, waitsEnd } = player(["lost", "still-lost", "plays"]);
    replay.play(element);
    await tick();
    element.paused = true;
    replay.paused(element);
    replay.play(element);
    await waitsEnd();
    expect(shown).toEqual([]);
    expect(waits).toEqual([REPLAY_DELAYS_MS[0]]);
    expect(created).toEqual([clipBytes]);
    expect(startedFrom).toEqual([HELD, HELD, "blob:page/replay-1"]);
    expect(element.paused).toBe(false);
  });

  it("leaves alone a replay another element waits for", async () => {
    const { element, replay, startedFrom, waitsEnd } = player(["lost", "plays"]);
    replay.play(element);
    await tick();
    replay.paused(fakeMedia(HELD));
    await waitsEnd();
    expect(startedFrom).toEqual([HELD, "blob:page/replay-1"]);
    expect(element.paused).toBe(false);
  });
});
