import { describe, expect, it } from "vitest";

import { raisedFraction } from "./progressFraction";

describe("a dialog's progress bar", () => {
  it.each([
    { current: 0, reported: 0.25, next: 0.25 },
    { current: 0.5, reported: 0.4, next: undefined },
    { current: 0.5, reported: 0.5, next: undefined },
    { current: 0.5, reported: 1.7, next: 1 },
    { current: 1, reported: 2, next: undefined },
    { current: 0, reported: -0.3, next: undefined },
    { current: 0.2, reported: Number.NaN, next: undefined },
    { current: 0.2, reported: Number.POSITIVE_INFINITY, next: undefined },
    { current: 0.2, reported: "0.9", next: undefined },
    { current: 0.2, reported: null, next: undefined },
  ])("moves from $current on a report of $reported to $next", ({ current, reported, next }) => {
    expect(raisedFraction(current, reported)).toBe(next);
  });
});
