import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { REPLAY_DELAYS_MS } from "../blobReplay/blobReplay";
import { resetPlaybackMemory } from "./playbackMemory";
import { AudioView } from "./MediaViews";

// What the engine does at each press of Play (jsdom plays nothing): loses the
// read of the Blob (error code 4, then the play rejected as not supported),
// does so after the play began (the play event first, so the button shows
// Pause), fails otherwise, or plays.
type Outcome = "lost" | "lost-playing" | "network" | "not-allowed" | "plays";

const REMOTE = "https://cdn.example/song.mp3";
const ASSET = "http://asset.localhost:4000/secret/w/Flow/outputs/song.wav";

let outcomes: Outcome[] = [];
const startedFrom: string[] = [];

// jsdom's media elements have no error of their own.
const setError = (element: HTMLMediaElement, error: { code: number } | null) =>
  Object.defineProperty(element, "error", { configurable: true, value: error });

function engineMeets(element: HTMLMediaElement): Promise<void> {
  startedFrom.push(element.src);
  let outcome = outcomes.shift() ?? "plays";
  if (outcome === "lost-playing") {
    fireEvent.play(element);
    outcome = "lost";
  }
  if (outcome === "lost" || outcome === "network") {
    setError(element, { code: outcome === "lost" ? 4 : 2 });
    fireEvent.error(element);
    return outcome === "lost" ? Promise.reject(new DOMException("Not supported.", "NotSupportedError")) : new Promise(() => undefined);
  }
  if (outcome === "not-allowed") return Promise.reject(new DOMException("Not allowed.", "NotAllowedError"));
  setError(element, null);
  fireEvent.play(element);
  return Promise.resolve();
}

beforeEach(() => {
  outcomes = [];
  startedFrom.length = 0;
  resetPlaybackMemory();
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    return engineMeets(this);
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

function showAudio(source: string) {
  const fetched = vi.spyOn(globalThis, "fetch").mockImplementation(async (input) =>
    String(input) === REMOTE ? new Response(new Uint8Array([73, 68, 51, 4]), { headers: { "Content-Type": "audio/mpeg" } }) : Promise.reject(new Error("offline")),
  );
  const madeUrls = vi.spyOn(URL, "createObjectURL");
  const onFailed = vi.fn();
  const view = render(<AudioView source={source} fallback={source} lyrics={{ aligned: [], plain: [] }} memoryKey="n1:aud" onFailed={onFailed} />);
  const audio = () => view.container.querySelector("audio") as HTMLAudioElement;
  const remoteFetches = () => fetched.mock.calls.filter(([input]) => String(input) === REMOTE).length;
  const playbackWarnings = () => vi.mocked(console.warn).mock.calls.filter(([text]) => text === "Audio playback failed.").map(([, error]) => (error as DOMException).name);
  return { audio, madeUrls, onFailed, remoteFetches, playbackWarnings };
}

/** The remote song once its fetched Blob is what the player plays. */
async function remoteSongReady() {
  const shown = showAudio(REMOTE);
  await waitFor(() => expect(shown.audio().src).toMatch(/^blob:/));
  expect(shown.madeUrls).toHaveBeenCalledTimes(1);
  return { ...shown, prepared: shown.audio().src, blob: shown.madeUrls.mock.calls[0]?.[0], fetchesBefore: shown.remoteFetches() };
}

const pressPlay = () => fireEvent.click(screen.getByRole("button", { name: "Play audio" }));

describe("a player whose Blob read the engine loses", () => {
  it("plays the fetched Blob again from a new object URL, without fetching it again", async () => {
    const { audio, madeUrls, onFailed, remoteFetches, playbackWarnings, prepared, blob, fetchesBefore } = await remoteSongReady();
    outcomes = ["lost", "plays"];
    pressPlay();
    await screen.findByRole("button", { name: "Pause audio" });
    expect(madeUrls).toHaveBeenCalledTimes(2);
    expect(madeUrls.mock.calls[1]?.[0]).toBe(blob);
    expect(startedFrom).toEqual([prepared, audio().src]);
    expect(audio().src).not.toBe(prepared);
    expect(remoteFetches()).toBe(fetchesBefore);
    expect(onFailed).not.toHaveBeenCalled();
    expect(playbackWarnings()).toEqual([]);
  });

  it("shows the third lost read in a row as before, after two replays", async () => {
    const { madeUrls, onFailed, remoteFetches, playbackWarnings, prepared, fetchesBefore } = await remoteSongReady();
    outcomes = ["lost", "lost", "lost"];
    pressPlay();
    await waitFor(() => expect(onFailed).toHaveBeenCalledTimes(1));
    expect(onFailed).toHaveBeenCalledWith(prepared);
    await waitFor(() => expect(playbackWarnings()).toEqual(["NotSupportedError"]));
    expect(startedFrom).toHaveLength(3);
    expect(madeUrls).toHaveBeenCalledTimes(3);
    expect(remoteFetches()).toBe(fetchesBefore);
    expect(screen.getByRole("button", { name: "Play audio" })).toBeTruthy();
  });

  it("keeps a pause made while the replay waits: the source is renewed, nothing starts, the button shows Play", async () => {
    const { madeUrls, onFailed, playbackWarnings, prepared } = await remoteSongReady();
    outcomes = ["lost-playing", "plays"];
    pressPlay();
    fireEvent.click(await screen.findByRole("button", { name: "Pause audio" }));
    expect(screen.getByRole("button", { name: "Play audio" })).toBeTruthy();
    await waitFor(() => expect(madeUrls).toHaveBeenCalledTimes(2));
    // Twice as long as the replay waits, for a start that must not come.
    await new Promise((resolve) => setTimeout(resolve, 2 * (REPLAY_DELAYS_MS[0] ?? 0)));
    expect(startedFrom).toEqual([prepared]);
    expect(screen.getByRole("button", { name: "Play audio" })).toBeTruthy();
    expect([onFailed.mock.calls.length, playbackWarnings()]).toEqual([0, []]);
    pressPlay();
    await screen.findByRole("button", { name: "Pause audio" });
    expect(startedFrom).toHaveLength(2);
    expect(startedFrom[1]).not.toBe(prepared);
  });

  it.each([
    { case: "a network error", source: REMOTE, outcome: "network" as const, failed: 1, warnings: [] },
    { case: "a refused play", source: REMOTE, outcome: "not-allowed" as const, failed: 0, warnings: ["NotAllowedError"] },
    { case: "a lost read of a local file's asset URL", source: ASSET, outcome: "lost" as const, failed: 1, warnings: ["NotSupportedError"] },
  ])("shows $case at once and plays nothing again", async ({ source, outcome, failed, warnings }) => {
    const shown = showAudio(source);
    await waitFor(() => expect(shown.audio().src).toMatch(source === REMOTE ? /^blob:/ : source));
    const made = shown.madeUrls.mock.calls.length;
    outcomes = [outcome];
    pressPlay();
    await waitFor(() => expect([shown.onFailed.mock.calls.length, shown.playbackWarnings()]).toEqual([failed, warnings]));
    // Twice as long as a first replay would wait.
    await new Promise((resolve) => setTimeout(resolve, 2 * (REPLAY_DELAYS_MS[0] ?? 0)));
    expect(startedFrom).toHaveLength(1);
    expect(shown.madeUrls).toHaveBeenCalledTimes(made);
    expect(screen.getByRole("button", { name: "Play audio" })).toBeTruthy();
  });
});
