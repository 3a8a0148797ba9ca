// The one way the front end calls the cloud service's HTTP API: bearer
// token, a 300 s bound per call, one shared token renewal on 401/403, and a
// single error type with a readable message.

import { apiBase } from "./apiBase";
import { clearStoredAuth, readAccessToken, readRefreshEmail, readRefreshToken, storeAuthTokens } from "./authStorage";

export const API_TIMEOUT_MS = 300_000;
export const AUTH_RETRY_STATUSES: readonly number[] = [401, 403];

export const SESSION_EXPIRED_MESSAGE = "Session expired. Please sign in again.";
export const REQUEST_TIMED_OUT_MESSAGE = "Request timed out. Please try again.";
export const UPLOAD_TOO_LARGE_MESSAGE =
  "Uploaded media is too large. Please use a smaller file or increase the server upload limit.";
export const NETWORK_ERROR_MESSAGE = "Network error";
export const REQUEST_FAILED_MESSAGE = "Request failed";

/**
 * Every failed call: `status` is the reply's HTTP status, 408 when the
 * client's own time-out ended the call, 0 when no reply came. `body` is the
 * parsed reply, {original} for a network failure, and absent for a time-out.
 */
export class ApiClientError extends Error {
  override readonly name = "ApiClientError";
  readonly status: number;
  declare readonly body?: unknown;

  constructor(message: string, status: number, ...body: [] | [unknown]) {
    super(message);
    this.status = status;
    if (body.length > 0) {
      Object.defineProperty(this, "body", { value: body[0], enumerable: true });
    }
  }
}

const ABSOLUTE_URL = /^https?:\/\//i;

export function apiUrl(path: string): string {
  if (ABSOLUTE_URL.test(path)) return path;
  return `${apiBase()}${path.startsWith("/") ? path : `/${path}`}`;
}

function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value !== null && typeof value === "object") {
    try {
      return JSON.stringify(value);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

const nonEmpty = (value: unknown): boolean => value !== undefined && value !== null && value !== "";

/** The message of a failed reply. */
export function apiErrorMessage(body: unknown, status: number): string {
  if (status === 413) return UPLOAD_TOO_LARGE_MESSAGE;
  if (body !== null && typeof body === "object") {
    const record = body as Record<string, unknown>;
    if (nonEmpty(record.error)) return textOf(record.error);
    if (nonEmpty(record.message)) return textOf(record.message);
    return REQUEST_FAILED_MESSAGE;
  }
  if (typeof body === "string" && body.trim() !== "") return body;
  if (status !== 0) return `${REQUEST_FAILED_MESSAGE} (${status})`;
  return REQUEST_FAILED_MESSAGE;
}

/** A reply's body: null for 204 or an empty text, JSON when declared and parsable, else the text. */
export async function readReplyBody(response: Response): Promise<unknown> {
  if (response.status === 204) return null;
  const text = await response.text();
  if (text === "") return null;
  const type = (response.headers.get("Content-Type") ?? "").toLowerCase();
  if (!type.includes("application/json")) return text;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

// ------------------------------------------------------------ token refresh

let refreshSlot: Promise<boolean> | null = null;

async function renewAccessToken(): Promise<boolean> {
  const refreshToken = readRefreshToken();
  const email = readRefreshEmail();
  if (!refreshToken || !email) return false;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), API_TIMEOUT_MS);
  try {
    const response = await fetch(apiUrl("/auth/refresh"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email, refreshToken }),
      signal: controller.signal,
    });
    const body = await readReplyBody(response);
    if (response.status < 200 || response.status > 299) return false;
    if (body === null || typeof body !== "object" || Array.isArray(body)) return false;
    const reply = body as { jwt?: unknown; refreshToken?: unknown };
    if (typeof reply.jwt !== "string" || reply.jwt === "") return false;
    storeAuthTokens({ email, jwt: reply.jwt, refreshToken: reply.refreshToken });
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Renews the access token with the stored refresh pair. Callers that ask while
 * a renewal runs share it; once it ends the next call reads storage afresh.
 * Answers whether a new access token was stored; never fails.
 */
export function refreshSession(): Promise<boolean> {
  if (refreshSlot !== null) return refreshSlot;
  const attempt: Promise<boolean> = renewAccessToken().finally(() => {
    if (refreshSlot === attempt) refreshSlot = null;
  });
  refreshSlot = attempt;
  return attempt;
}

// ------------------------------------------------------------------ calls

interface Reply {
  status: number;
  body: unknown;
}

async function send(url: string, init: RequestInit): Promise<Reply> {
  const response = await fetch(url, init);
  return { status: response.status, body: await readReplyBody(response) };
}

const isAuthEndpoint = (url: string): boolean => url.endsWith("/auth/login") || url.endsWith("/auth/refresh");

/**
 * Calls the API and answers the parsed reply body. A `signal` in the options
 * is replaced by the client's own time-out. Fails with `ApiClientError`.
 */
export async function apiRequest<T = unknown>(path: string, options: RequestInit = {}): Promise<T> {
  const url = apiUrl(path);
  const headers = new Headers(options.headers);
  if (!headers.has("Content-Type") && typeof options.body === "string") {
    headers.set("Content-Type", "application/json");
  }
  const token = readAccessToken();
  if (token !== null) headers.set("Authorization", `Bearer ${token}`);

  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), API_TIMEOUT_MS);
  const init: RequestInit = { ...options, headers, signal: controller.signal };
  try {
    let reply = await send(url, init);
    if (AUTH_RETRY_STATUSES.includes(reply.status) && !isAuthEndpoint(url)) {
      const renewed = await refreshSession();
      if (renewed) {
        const fresh = readAccessToken();
        if (fresh !== null) headers.set("Authorization", `Bearer ${fresh}`);
        reply = await send(url, init);
      }
      if (!renewed || AUTH_RETRY_STATUSES.includes(reply.status)) {
        clearStoredAuth();
        throw new ApiClientError(SESSION_EXPIRED_MESSAGE, reply.status, reply.body);
      }
    }
    if (reply.status < 200 || reply.status > 299) {
      throw new ApiClientError(apiErrorMessage(reply.body, reply.status), reply.status, reply.body);
    }
    return reply.body as T;
  } catch (error) {
    if (error instanceof ApiClientError) throw error;
    if (controller.signal.aborted) throw new ApiClientError(REQUEST_TIMED_OUT_MESSAGE, 408);
    const message = error instanceof Error && error.message !== "" ? error.message : NETWORK_ERROR_MESSAGE;
    throw new ApiClientError(message, 0, { original: error });
  } finally {
    clearTimeout(timer);
  }
}
