// The page's only door to the native window shell. The shell injects
// `window.__ZUVI_HOST__` at document start; everything in the front end that
// needs the shell goes through the functions below, so that the global is
// named in exactly one place and a missing shell fails the same way everywhere.

import type { DesktopDragMessage } from "./desktopDrops";
import { withoutUndefined } from "./json";

export interface ZuviHostChannel {
  readonly id: number;
  onmessage: (message: unknown) => void;
  toJSON(): string;
}

export interface ZuviHostConfig {
  apiBase: string;
  webBase: string;
  version: string;
  testBuild: boolean;
  /** The window loaded this page again after the web engine's page stopped under it. */
  reloadedAfterCrash: boolean;
  /** What the page before this one had started and the window stopped with it; read through `reloadAfterCrash`. */
  stoppedWork?: unknown;
}

/** The long work of a page that ended unexpectedly, by kind: it ended with that page. */
export interface StoppedWork {
  timelineExports: number;
  mediaDownloads: number;
  ffmpegDownloads: number;
  updateDownloads: number;
}

export const STOPPED_WORK_KINDS = ["timelineExports", "mediaDownloads", "ffmpegDownloads", "updateDownloads"] as const;

export interface ZuviHostEvent {
  event: string;
  payload: unknown;
}

/** JSON arguments, or a raw body: bytes, or a Blob (a dropped File) that the shell streams as it lies. */
export type ZuviInvokeBody = Record<string, unknown> | ArrayBuffer | Uint8Array | Blob;

export interface ZuviInvokeOptions {
  headers?: Record<string, string>;
  /** Raw bytes come back as a Blob instead of an ArrayBuffer. */
  blobReply?: boolean;
}

export interface ZuviHostBridge {
  invoke(command: string, args?: ZuviInvokeBody, options?: ZuviInvokeOptions): Promise<unknown>;
  Channel: new (onmessage?: (message: unknown) => void) => ZuviHostChannel;
  listen(event: string, handler: (event: ZuviHostEvent) => void): Promise<() => void>;
  toAssetUrl(path: string): string;
  /** Hears each step of a drag of files from outside the window; answers the drop effect the page took it with. */
  onDesktopDrag(handler: (message: DesktopDragMessage) => string): void;
  /** The keys the page has had since it loaded, counted as the window counts the keys it hands the page. */
  keysSeen(): number;
  /** Tells `watcher` of each key the page has had from now on; answers the function that stops it. */
  watchKeys(watcher: (seen: number) => void): () => void;
  config: ZuviHostConfig;
}

declare global {
  interface Window {
    __ZUVI_HOST__?: ZuviHostBridge;
  }
}

export const HOST_MISSING_MESSAGE = "The ZUVI Studio desktop shell is not available.";

/** True inside the desktop application. Evaluated on every call, never cached. */
export function isDesktopApp(): boolean {
  return typeof window !== "undefined" && window.__ZUVI_HOST__ !== undefined;
}

/** The shell's bridge object; throws outside the desktop application. */
export function requireHost(): ZuviHostBridge {
  const host = typeof window !== "undefined" ? window.__ZUVI_HOST__ : undefined;
  if (host === undefined) {
    throw new Error(HOST_MISSING_MESSAGE);
  }
  return host;
}

/**
 * Invokes a shell command. A failing command rejects with its error string
 * unchanged; a missing shell rejects with an Error.
 */
export async function invokeCommand<T>(
  command: string,
  args: ZuviInvokeBody = {},
  options?: ZuviInvokeOptions,
): Promise<T> {
  const host = requireHost();
  const reply = options === undefined ? host.invoke(command, args) : host.invoke(command, args, options);
  return (await reply) as T;
}

/** A fresh per-call channel whose messages go to `handler` in order. */
export function createChannel<T>(handler: (message: T) => void): ZuviHostChannel {
  const host = requireHost();
  return new host.Channel((message) => handler(message as T));
}

/** Subscribes to a shell event; resolves with the function that unsubscribes. */
export function listenHostEvent(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  try {
    return requireHost().listen(event, (received) => handler(received.payload));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** The shell's asset URL of a local file (loopback server, see the host). */
export function hostAssetUrl(path: string): string {
  return requireHost().toAssetUrl(path);
}

/** Build settings injected by the shell, or null outside the desktop application. */
export function hostConfig(): ZuviHostConfig | null {
  return isDesktopApp() ? requireHost().config : null;
}

const countOf = (value: unknown): number => (typeof value === "number" && Number.isSafeInteger(value) && value > 0 ? value : 0);

/**
 * When the window loaded this page again after the page before it ended
 * unexpectedly: what that page left running and the window stopped with it
 * (none of a kind the shell did not name). Null on a page loaded as usual.
 */
export function reloadAfterCrash(config: ZuviHostConfig | null = hostConfig()): StoppedWork | null {
  if (config === null || config.reloadedAfterCrash !== true) return null;
  const given = typeof config.stoppedWork === "object" && config.stoppedWork !== null ? (config.stoppedWork as Record<string, unknown>) : {};
  return {
    timelineExports: countOf(given.timelineExports),
    mediaDownloads: countOf(given.mediaDownloads),
    ffmpegDownloads: countOf(given.ffmpegDownloads),
    updateDownloads: countOf(given.updateDownloads),
  };
}

// ---------------------------------------------------------------------------
// Current window

export const WINDOW_CLOSE_REQUESTED_EVENT = "window:close-requested";
export const WINDOW_RESIZED_EVENT = "window:resized";

export function minimizeWindow(): Promise<void> {
  return invokeCommand<void>("plugin:window|minimize");
}

export function toggleMaximizeWindow(): Promise<void> {
  return invokeCommand<void>("plugin:window|toggle_maximize");
}

/** Asks the window to close; the close request goes through the page's listeners first. */
export function closeWindow(): Promise<void> {
  return invokeCommand<void>("plugin:window|close");
}

/** Closes the window without a further close request. */
export function destroyWindow(): Promise<void> {
  return invokeCommand<void>("plugin:window|destroy");
}

export async function isWindowMaximized(): Promise<boolean> {
  return (await invokeCommand<unknown>("plugin:window|is_maximized")) === true;
}

export function onWindowResized(handler: () => void): Promise<() => void> {
  return listenHostEvent(WINDOW_RESIZED_EVENT, () => handler());
}

export interface WindowCloseRequest {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
  /** The keys the window had handed the page when it was asked to close (see `keysStillComing`). */
  readonly keysHanded: number;
}

/**
 * Watches the window's close request. Unless the handler prevents it, the
 * window is destroyed once the handler has settled; a handler that keeps the
 * window (for example to flush a file first) calls `destroyWindow` itself.
 */
export function onWindowCloseRequested(
  handler: (request: WindowCloseRequest) => void | Promise<void>,
): Promise<() => void> {
  return listenHostEvent(WINDOW_CLOSE_REQUESTED_EVENT, (payload) => {
    let prevented = false;
    const given = typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {};
    const request: WindowCloseRequest = {
      keysHanded: countOf(given.keys),
      preventDefault() {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    void Promise.resolve()
      .then(() => handler(request))
      .then(
        () => (prevented ? undefined : destroyWindow()),
        (error: unknown) => {
          console.error("[Window] Close handler failed", error);
        },
      )
      .catch((error: unknown) => {
        console.error("[Window] Close failed", error);
      });
  });
}

// ---------------------------------------------------------------------------
// Native dialogs

export type MessageDialogKind = "info" | "warning" | "error";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface MessageDialogOptions {
  title: string;
  message: string;
  kind: MessageDialogKind;
  /** Button labels; an empty list shows the shell's single default button. */
  buttons: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory: boolean;
  multiple: boolean;
  filters: DialogFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters: DialogFilter[];
}

/** Shows a native message dialog; resolves with the pressed button's label. */
export async function showMessageDialog(options: MessageDialogOptions): Promise<string> {
  const pressed = await invokeCommand<unknown>("plugin:dialog|message", { ...options });
  return typeof pressed === "string" ? pressed : "";
}

/** Shows a native open dialog; a list is reduced to its first entry, a cancel gives null. */
export async function showOpenDialog(options: OpenDialogOptions): Promise<string | null> {
  const chosen = await invokeCommand<unknown>("plugin:dialog|open", withoutUndefined({ ...options }));
  if (typeof chosen === "string") {
    return chosen;
  }
  if (Array.isArray(chosen)) {
    const first: unknown = chosen[0];
    return typeof first === "string" ? first : null;
  }
  return null;
}

/** Shows a native save dialog; a cancel gives null. */
export async function showSaveDialog(options: SaveDialogOptions): Promise<string | null> {
  const chosen = await invokeCommand<unknown>("plugin:dialog|save", withoutUndefined({ ...options }));
  return typeof chosen === "string" ? chosen : null;
}

// ---------------------------------------------------------------------------
// Known folders

export type KnownDirectory = "document" | "home" | "config" | "data" | "cache" | "temp";

export async function resolveDirectory(directory: KnownDirectory): Promise<string> {
  const folder = await invokeCommand<unknown>("plugin:path|resolve_directory", { directory });
  if (typeof folder !== "string") {
    throw new Error(`The shell gave no ${directory} folder.`);
  }
  return folder;
}

