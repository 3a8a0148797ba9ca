/**
 * A stand-in for the desktop shell's bridge object, so front-end tests run
 * under vitest without the native side.
 *
 *   const host = installHostMock();          // window.__ZUVI_HOST__ is now set
 *   host.reply("get_workflow_tree", tree);   // a value for every call
 *   host.reply("probe_media", (call) => ...);// or a function of the call (may be async)
 *   host.fail("open_output_file", "Output file does not exist."); // rejects with that value
 *   host.replyOnce("ffmpeg_status", status); // queued replies are used first, in order
 *   host.answerDialog("save", "/tmp/x.zvw");  // "message" | "open" | "save"
 *   await someWrapper();
 *   host.calls / host.callsOf("cmd") / host.lastCall("cmd")  // recorded invocations
 *   call.wire                                 // the JSON argument object as the shell would
 *                                             // receive it (channels as "__CHANNEL__:<id>",
 *                                             // undefined members gone); null for raw bodies
 *   call.body / call.headers                  // raw body and request headers
 *   host.channelOf(call).push(message)        // deliver a channel message to the page
 *   host.emit("window:resized", payload)      // fire a window event to listeners
 *   window.dispatchEvent(new KeyboardEvent("keydown")) // a key the page had (bridge.keysSeen)
 *   host.uninstall()                          // also done after every test by setup.ts
 *
 * Commands without a scripted reply resolve with null, or reject when the
 * mock was installed with { strict: true }.
 */

import type {
  ZuviHostBridge,
  ZuviHostChannel,
  ZuviHostConfig,
  ZuviHostEvent,
  ZuviInvokeBody,
  ZuviInvokeOptions,
} from "../bridge/host";
import type { DesktopDragMessage } from "../bridge/desktopDrops";

export interface RecordedCall {
  command: string;
  /** What the page passed as arguments (channel objects included). */
  args: ZuviInvokeBody | undefined;
  /** The argument object after the JSON round trip the real shell makes; null for a raw body. */
  wire: Record<string, unknown> | null;
  /** The raw body of a raw-body invocation given as bytes. */
  body: Uint8Array | null;
  /** The raw body of a raw-body invocation given as a Blob (a dropped File), passed on as it is. */
  blob: Blob | null;
  headers: Record<string, string>;
  /** Whether the page asked for raw bytes as a Blob. */
  blobReply: boolean;
}

export type ScriptedReply = (call: RecordedCall) => unknown;

interface Script {
  kind: "value" | "error" | "function";
  value: unknown;
}

export interface MockChannel extends ZuviHostChannel {
  /** Messages delivered so far, in order. */
  readonly delivered: unknown[];
  /** Delivers one message to the page's handler, as the shell does. */
  push(message: unknown): void;
}

export interface HostMockOptions {
  config?: Partial<ZuviHostConfig>;
  strict?: boolean;
}

export type DialogName = "message" | "open" | "save";

export interface HostMock {
  readonly bridge: ZuviHostBridge;
  readonly calls: RecordedCall[];
  readonly channels: MockChannel[];
  /** Every call of the command answers this value, or what the function returns (or throws). */
  reply(command: string, reply: ScriptedReply): void;
  reply(command: string, value: unknown): void;
  /** Queued answers, used before the standing one, first in first out. */
  replyOnce(command: string, reply: ScriptedReply): void;
  replyOnce(command: string, value: unknown): void;
  fail(command: string, error: unknown): void;
  failOnce(command: string, error: unknown): void;
  answerDialog(dialog: DialogName, answer: unknown): void;
  callsOf(command: string): RecordedCall[];
  lastCall(command: string): RecordedCall;
  channel(id: number): MockChannel;
  /** The channel passed under `key` (default "onProgress") in a recorded call. */
  channelOf(call: RecordedCall, key?: string): MockChannel;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  /** One step of a drag of files from outside the window, as the shell tells it; the page's drop effect, "none" while nothing listens. */
  desktopDrag(message: DesktopDragMessage): string;
  uninstall(): void;
}

export const MOCK_ASSET_ORIGIN = "http://asset.localhost:4173/test-secret";

let installed: HostMock | null = null;

export function installHostMock(options: HostMockOptions = {}): HostMock {
  installed?.uninstall();

  const calls: RecordedCall[] = [];
  const channels: MockChannel[] = [];
  const scripts = new Map<string, Script>();
  const onceScripts = new Map<string, Script[]>();
  const listeners = new Map<string, Set<(event: ZuviHostEvent) => void>>();
  let desktopDragHandler: ((message: DesktopDragMessage) => string) | null = null;
  let nextChannelId = 1;
  // The keys the page has had, from the mock's start, as the shell's bridge
  // counts them; jsdom's events are never trusted, so every keydown counts.
  let keysSeen = 0;
  const keyWatchers = new Set<(seen: number) => void>();
  const countKey = () => {
    keysSeen += 1;
    for (const watcher of [...keyWatchers]) watcher(keysSeen);
  };
  window.addEventListener("keydown", countKey, true);

  class Channel implements MockChannel {
    readonly id: number;
    readonly delivered: unknown[] = [];
    onmessage: (message: unknown) => void;

    constructor(onmessage?: (message: unknown) => void) {
      this.id = nextChannelId;
      nextChannelId += 1;
      this.onmessage = onmessage ?? (() => undefined);
      channels.push(this);
    }

    push(message: unknown): void {
      this.delivered.push(message);
      this.onmessage(message);
    }

    toJSON(): string {
      return `__CHANNEL__:${this.id}`;
    }
  }

  const isScriptedReply = (value: unknown): value is ScriptedReply => typeof value === "function";

  const toScript = (reply: unknown): Script =>
    isScriptedReply(reply) ? { kind: "function", value: reply } : { kind: "value", value: reply };

  const run = async (script: Script, call: RecordedCall): Promise<unknown> => {
    switch (script.kind) {
      case "error":
        throw script.value;
      case "function":
        return (script.value as ScriptedReply)(call);
      default:
        return script.value;
    }
  };

  const bridge: ZuviHostBridge = {
    invoke(command: string, args?: ZuviInvokeBody, invokeOptions?: ZuviInvokeOptions): Promise<unknown> {
      // As the shell's bridge tells them, whichever realm made the array.
      const view = ArrayBuffer.isView(args) ? args : null;
      const buffer = args instanceof ArrayBuffer ? args : null;
      const blob = args instanceof Blob ? args : null;
      const raw = view !== null || buffer !== null || blob !== null;
      const call: RecordedCall = {
        command,
        args,
        wire: raw ? null : (JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>),
        body:
          view !== null
            ? new Uint8Array(view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength))
            : buffer !== null
              ? new Uint8Array(buffer.slice(0))
              : null,
        blob,
        headers: { ...(invokeOptions?.headers ?? {}) },
        blobReply: invokeOptions?.blobReply === true,
      };
      calls.push(call);
      const queued = onceScripts.get(command);
      const script = queued && queued.length > 0 ? queued.shift() : scripts.get(command);
      if (script === undefined) {
        return options.strict
          ? Promise.reject(`Command ${command} not scripted in the host mock`)
          : Promise.resolve(null);
      }
      // Raw bytes come as a Blob when the page asks for one, as from the shell.
      return run(script, call).then((value) =>
        call.blobReply && (value instanceof ArrayBuffer || value instanceof Uint8Array) ? new Blob([value.slice()]) : value,
      );
    },
    Channel,
    listen(event: string, handler: (event: ZuviHostEvent) => void): Promise<() => void> {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return Promise.resolve(() => {
        set.delete(handler);
      });
    },
    toAssetUrl(path: string): string {
      return `${MOCK_ASSET_ORIGIN}/${encodeURIComponent(path)}`;
    },
    onDesktopDrag(handler: (message: DesktopDragMessage) => string): void {
      desktopDragHandler = handler;
    },
    keysSeen: () => keysSeen,
    watchKeys(watcher: (seen: number) => void): () => void {
      keyWatchers.add(watcher);
      return () => {
        keyWatchers.delete(watcher);
      };
    },
    config: {
      apiBase: "http://127.0.0.1:9/api",
      webBase: "http://127.0.0.1:9",
      version: "0.1.70",
      testBuild: true,
      reloadedAfterCrash: false,
      stoppedWork: { timelineExports: 0, mediaDownloads: 0, ffmpegDownloads: 0, updateDownloads: 0 },
      ...options.config,
    },
  };

  const dialogCommands: Record<DialogName, string> = {
    message: "plugin:dialog|message",
    open: "plugin:dialog|open",
    save: "plugin:dialog|save",
  };

  const mock: HostMock = {
    bridge,
    calls,
    channels,
    reply(command: string, reply: unknown) {
      scripts.set(command, toScript(reply));
    },
    replyOnce(command: string, reply: unknown) {
      const queue = onceScripts.get(command) ?? [];
      queue.push(toScript(reply));
      onceScripts.set(command, queue);
    },
    fail(command, error) {
      scripts.set(command, { kind: "error", value: error });
    },
    failOnce(command, error) {
      const queue = onceScripts.get(command) ?? [];
      queue.push({ kind: "error", value: error });
      onceScripts.set(command, queue);
    },
    answerDialog(dialog, answer) {
      scripts.set(dialogCommands[dialog], { kind: "value", value: answer });
    },
    callsOf(command) {
      return calls.filter((call) => call.command === command);
    },
    lastCall(command) {
      const found = mock.callsOf(command).at(-1);
      if (found === undefined) {
        throw new Error(`The host mock recorded no call of ${command}`);
      }
      return found;
    },
    channel(id) {
      const found = channels.find((channel) => channel.id === id);
      if (found === undefined) {
        throw new Error(`The host mock has no channel ${id}`);
      }
      return found;
    },
    channelOf(call, key = "onProgress") {
      const text = call.wire?.[key];
      const match = typeof text === "string" ? /^__CHANNEL__:(\d+)$/.exec(text) : null;
      if (!match?.[1]) {
        throw new Error(`The call of ${call.command} passed no channel under ${key}`);
      }
      return mock.channel(Number(match[1]));
    },
    desktopDrag(message) {
      return desktopDragHandler === null ? "none" : desktopDragHandler(message);
    },
    emit(event, payload = null) {
      for (const handler of [...(listeners.get(event) ?? [])]) {
        handler({ event, payload });
      }
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    uninstall() {
      window.removeEventListener("keydown", countKey, true);
      if (window.__ZUVI_HOST__ === bridge) {
        delete window.__ZUVI_HOST__;
      }
      if (installed === mock) {
        installed = null;
      }
    },
  };

  window.__ZUVI_HOST__ = bridge;
  installed = mock;
  return mock;
}

/** Removes whatever mock is installed; setup.ts calls this after every test. */
export function uninstallHostMock(): void {
  installed?.uninstall();
}

/**
 * A file's bytes as the shell answers `read_output_file` and
 * `download_url_bytes`: the raw bytes, a line feed, then the record's other
 * members as one line of compact JSON.
 */
export function fileBytesReply(name: string, bytes: ArrayLike<number>, contentType: string): ArrayBuffer {
  const record = new TextEncoder().encode(`\n${JSON.stringify({ name, contentType, sizeBytes: bytes.length })}`);
  const framed = new Uint8Array(bytes.length + record.length);
  framed.set(Array.from(bytes), 0);
  framed.set(record, bytes.length);
  return framed.buffer;
}

/** The two texts a raw-body call names in its destination header (for example [workflow path, file name]). */
export function destinationOf(call: RecordedCall, header: string): [string, string] {
  const parsed: unknown = JSON.parse(call.headers[header] ?? "null");
  if (!Array.isArray(parsed) || parsed.length !== 2 || !parsed.every((item) => typeof item === "string")) {
    throw new Error(`The call of ${call.command} has no destination in ${header}`);
  }
  return [parsed[0] as string, parsed[1] as string];
}
