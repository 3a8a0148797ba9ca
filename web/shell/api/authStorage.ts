// The sign-in kept in the webview's local storage. Without storage (no
// window, or storage refused) every read answers null and every write does
// nothing, so callers never have to care.

import type { CachedStudioUser, StudioUser } from "../auth/studioUser";

export const AUTH_STORAGE_KEYS = {
  accessToken: "jwt",
  refreshToken: "refreshToken",
  refreshEmail: "refreshEmail",
  user: "user",
} as const;

function storage(): Storage | null {
  if (typeof window === "undefined") return null;
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}

function readKey(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // A full or refused storage loses the value; the sign-in still works in memory.
  }
}

function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Nothing to remove when storage is refused.
  }
}

const isNonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

export function readAccessToken(): string | null {
  return readKey(AUTH_STORAGE_KEYS.accessToken);
}

export function readRefreshToken(): string | null {
  return readKey(AUTH_STORAGE_KEYS.refreshToken);
}

export function readRefreshEmail(): string | null {
  return readKey(AUTH_STORAGE_KEYS.refreshEmail);
}

/** Both halves of the refresh pair hold a non-empty text. */
export function hasStoredRefreshPair(): boolean {
  return isNonEmptyText(readRefreshToken()) && isNonEmptyText(readRefreshEmail());
}

/** The cached user; null when absent, unreadable or not a JSON object. */
export function readStoredUser(): CachedStudioUser | null {
  const text = readKey(AUTH_STORAGE_KEYS.user);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as CachedStudioUser) : null;
  } catch {
    return null;
  }
}

export function storeUser(user: StudioUser): void {
  writeKey(AUTH_STORAGE_KEYS.user, JSON.stringify(user));
}

export interface StoredAuth {
  email?: unknown;
  jwt?: unknown;
  refreshToken?: unknown;
  user?: StudioUser | null;
}

/**
 * Stores a sign-in or a renewal. A missing or empty access token leaves the
 * key unset rather than storing a text such as "undefined" that would be sent
 * as a bearer token; refresh token and e-mail address are written only when
 * given, so a renewal without a new refresh token keeps the stored one.
 */
export function storeAuthTokens({ email, jwt, refreshToken, user }: StoredAuth): void {
  if (isNonEmptyText(jwt)) writeKey(AUTH_STORAGE_KEYS.accessToken, jwt);
  else removeKey(AUTH_STORAGE_KEYS.accessToken);
  if (isNonEmptyText(refreshToken)) writeKey(AUTH_STORAGE_KEYS.refreshToken, refreshToken);
  if (isNonEmptyText(email)) writeKey(AUTH_STORAGE_KEYS.refreshEmail, email);
  if (user) storeUser(user);
}

export function clearStoredAuth(): void {
  removeKey(AUTH_STORAGE_KEYS.accessToken);
  removeKey(AUTH_STORAGE_KEYS.refreshToken);
  removeKey(AUTH_STORAGE_KEYS.refreshEmail);
  removeKey(AUTH_STORAGE_KEYS.user);
}
