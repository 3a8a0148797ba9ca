// Handle ids of dynamic port groups: the first port of a group carries the
// group id itself, later ones the group id, a dot and their 1-based number.

const DYNAMIC_SUFFIX = /\.\d+$/;

export function dynamicPortId(groupId: string, index: number): string {
  return index <= 1 ? groupId : `${groupId}.${index}`;
}

/** The 1-based position of a handle in its group, or nothing when the handle is not one of the group's. */
export function dynamicPortIndex(groupId: string, handleId: string): number | undefined {
  if (handleId === groupId) {
    return 1;
  }
  const prefix = `${groupId}.`;
  if (!handleId.startsWith(prefix)) {
    return undefined;
  }
  // Only the plain decimal form, so that each handle names one index and back.
  const suffix = handleId.slice(prefix.length);
  if (!/^[1-9]\d*$/.test(suffix)) {
    return undefined;
  }
  const index = Number(suffix);
  return Number.isSafeInteger(index) ? index : undefined;
}

/** A handle id without its dynamic suffix. */
export function stripDynamicSuffix(handleId: string): string {
  return handleId.replace(DYNAMIC_SUFFIX, "");
}
