// Loosely typed JSON: host replies, stored documents and service answers may
// hold anything, so every feature reads them through these helpers.

/** Whether the value is a plain object: not an array, not null. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Removes the members whose value is undefined, in place, so that records and messages carry no empty slots. */
export function withoutUndefined<T extends object>(object: T): T {
  const members = object as Record<string, unknown>;
  for (const name of Object.keys(members)) {
    if (members[name] === undefined) delete members[name];
  }
  return object;
}

/** A finite number, or a text that holds one ("2", " 1.5 "); anything else is none. */
export function numericValue(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string" || value.trim() === "") return undefined;
  const parsed = Number(value);
  return Number.isFinite(parsed) ? parsed : undefined;
}
