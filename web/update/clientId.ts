// The id the update server counts installations by. It is made once per
// browser profile and kept; where storage refuses, each check goes out with a
// fresh one rather than none.

export const UPDATE_CLIENT_ID_KEY = "zuvi-studio-update-client-id";
/** The id of code that runs without a page (no storage to keep one in). */
export const SERVERLESS_CLIENT_ID = "studio-server-render";

function newIdentifier(): string {
  // randomUUID exists only in secure contexts; the app's own scheme may not count as one.
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 12)}`;
}

export function updateClientId(): string {
  if (typeof window === "undefined") return SERVERLESS_CLIENT_ID;
  try {
    const stored = window.localStorage.getItem(UPDATE_CLIENT_ID_KEY);
    if (stored) return stored;
    const made = `studio-${newIdentifier()}`;
    window.localStorage.setItem(UPDATE_CLIENT_ID_KEY, made);
    return made;
  } catch {
    return `studio-${newIdentifier()}`;
  }
}
