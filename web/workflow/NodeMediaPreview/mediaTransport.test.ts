import { describe, expect, it } from "vitest";

import { playedFraction, pointerFraction, resumePosition, toggledSound } from "./mediaTransport";

describe("the node players' transport", () => {
  it.each([
    { remembered: 0, length: 10, at: undefined },
    { remembered: -3, length: 10, at: undefined },
    { remembered: Number.NaN, length: 10, at: undefined },
    { remembered: 4.5, length: 10, at: 4.5 },
    { remembered: 12, length: 10, at: 10 },
    { remembered: 12, length: 0, at: 12 },
  ])("resumes a player remembered at $remembered in media of $length s at $at", ({ remembered, length, at }) => {
    expect(resumePosition(remembered, length)).toBe(at);
  });

  it.each([
    { time: 5, duration: 20, fraction: 0.25 },
    { time: 25, duration: 20, fraction: 1 },
    { time: 5, duration: 0, fraction: 0 },
    { time: 5, duration: undefined, fraction: 0 },
    { time: -1, duration: 20, fraction: 0 },
  ])("fills the bar to $fraction at $time s of $duration", ({ time, duration, fraction }) => {
    expect(playedFraction(time, duration)).toBe(fraction);
  });

  it.each([
    { clientX: 150, left: 100, width: 200, fraction: 0.25 },
    { clientX: 40, left: 100, width: 200, fraction: 0 },
    { clientX: 900, left: 100, width: 200, fraction: 1 },
    { clientX: 150, left: 100, width: 0, fraction: undefined },
  ])("seeks a press at $clientX on a bar at $left wide $width to $fraction", ({ clientX, left, width, fraction }) => {
    expect(pointerFraction(clientX, { left, width })).toBe(fraction);
  });

  it.each([
    { before: { muted: false, volume: 0.6 }, after: { muted: true, volume: 0.6 } },
    { before: { muted: true, volume: 0.6 }, after: { muted: false, volume: 0.6 } },
    { before: { muted: false, volume: 0 }, after: { muted: false, volume: 1 } },
    { before: { muted: true, volume: 0 }, after: { muted: false, volume: 1 } },
  ])("turns the sound $before into $after with the mute button", ({ before, after }) => {
    expect(toggledSound(before)).toEqual(after);
  });
});
