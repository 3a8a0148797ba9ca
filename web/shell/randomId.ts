// Identifiers for things the studio makes (tabs, layout profiles, the update
// client). `crypto.randomUUID` exists only in secure contexts, and the app's
// own scheme may not count as one, so there is a time-and-random fallback.

function randomBase36(length: number): string {
  let text = "";
  while (text.length < length) text += Math.random().toString(36).slice(2);
  return text.slice(0, length);
}

/**
 * A random UUID, else `<fallbackPrefix><time in base 36>-<fallbackLength
 * random base-36 characters>`; the prefix makes the weaker form unique
 * across things made in the same millisecond.
 */
export function randomId(fallbackLength: number, now: () => number = Date.now, fallbackPrefix = ""): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${fallbackPrefix}${now().toString(36)}-${randomBase36(fallbackLength)}`;
}
