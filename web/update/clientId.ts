// The id the update server counts installations by. It is made once per
// browser profile and kept; where storage refuses, each check goes out with a
// fresh one rather than none.

import { randomId } from "../shell";

export const UPDATE_CLIENT_ID_KEY = "zuvi-studio-update-client-id";
/** The id of code that runs without a page (no storage to keep one in). */
export const SERVERLESS_CLIENT_ID = "studio-server-render";

export function updateClientId(): string {
  if (typeof window === "undefined") return SERVERLESS_CLIENT_ID;
  try {
    const stored = window.localStorage.getItem(UPDATE_CLIENT_ID_KEY);
    if (stored) return stored;
    const made = `studio-${randomId(10)}`;
    window.localStorage.setItem(UPDATE_CLIENT_ID_KEY, made);
    return made;
  } catch {
    return `studio-${randomId(10)}`;
  }
}
