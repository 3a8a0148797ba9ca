// One naming rule for everything the user names in a list (layout profiles,
// workflow tabs): the wanted name while it is free, else a numbered form.

const MAX_NAME_NUMBER = 9999;

/**
 * A name none of `taken` has: the trimmed wanted name (`emptyName` for a
 * blank one), else it with the first free number from 2, else it with the
 * current time in base 36.
 */
export function uniqueName(
  taken: readonly { name: string }[],
  wanted: string,
  emptyName: string,
  now: () => number = Date.now,
): string {
  const base = wanted.trim() === "" ? emptyName : wanted.trim();
  const names = new Set(taken.map((entry) => entry.name));
  if (!names.has(base)) return base;
  for (let number = 2; number <= MAX_NAME_NUMBER; number += 1) {
    const candidate = `${base} ${number}`;
    if (!names.has(candidate)) return candidate;
  }
  return `${base} ${now().toString(36)}`;
}
