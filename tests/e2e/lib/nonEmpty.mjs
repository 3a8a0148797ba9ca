// Checks over what a test looked for that cannot pass by finding nothing: a
// list looked through holds something, and what a test waits to see go was
// there before it was sent away. A look that matches nothing (a selector, a
// process table, a folder read in the wrong place) would otherwise pass every
// check over its matches, and see anything "gone" at once.
import assert from "node:assert/strict";
import { waitFor } from "./harness.mjs";

/** How many `found` holds: a list's length, or the count itself. */
const sizeOf = (found) => (typeof found === "number" ? found : found.length);

/** `list` itself, once it holds something; fails naming `what` when it is empty. */
export function nonEmpty(list, what) {
  assert.ok(sizeOf(list) > 0, `nothing found: ${what}`);
  return list;
}

/** How many elements of the page match `selector`. */
export function countOf(driver, selector) {
  return driver.executeScript("return document.querySelectorAll(arguments[0]).length", selector);
}

/**
 * Requires that `look` (a list or a count) finds `what` now, runs `act`, then
 * waits, bounded, until `look` finds none of it. `options` go to the wait
 * (its message among them).
 */
export async function goneAfter(look, what, act, options = {}) {
  nonEmpty(await look(), `${what}, before it was to go`);
  await act();
  await waitFor(async () => sizeOf(await look()) === 0, { message: `${what} gone`, ...options });
}
