import type { Server } from "node:http";

import type { FakeAccount } from "./accounts.mjs";
import type { Knobs } from "./control.mjs";

export declare const DEMO_EMAIL: string;
export declare const DEMO_PASSWORD: string;
export declare const HOST: string;
export declare const APP_ORIGINS: string[];
export declare const CORS_ALLOWED_HEADERS: string[];
export declare const CORS_ALLOWED_METHODS: string[];
/** Tokens of either kind kept at most; the oldest are dropped first. */
export declare const MAX_KEPT_TOKENS: number;

export interface RouteContext {
  method: string;
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  headers: Record<string, string | string[] | undefined>;
  rawBody: Uint8Array;
  json: unknown;
  account: FakeAccount | null;
  state: FakeCloudState;
}

export interface RouteReply {
  status: number;
  json?: unknown;
  text?: string;
  raw?: string;
  bytes?: Uint8Array;
  contentType?: string;
  headers?: Record<string, string>;
}

export interface Route {
  method: string;
  path: string;
  auth: boolean;
  handle(context: RouteContext): RouteReply | Promise<RouteReply>;
}

export declare class FakeCloudState {
  accounts: Map<string, FakeAccount>;
  accessTokens: Map<string, string>;
  refreshTokens: Map<string, string>;
  serial: number;
  taskSerial: number;
  uploadSerial: number;
  knobs: Required<Knobs>;
  requests: unknown[];
  /** Whether the part kept across restarts changed since it was last saved. */
  lastingChange: boolean;
  reset(): void;
  issueTokens(email: string): { jwt: string; refreshToken: string };
  revokeAccessTokens(): void;
  revokeRefreshTokens(): void;
}

export declare function applyKnobs(state: FakeCloudState, update: Knobs): void;

export interface FakeCloud {
  server: Server;
  state: FakeCloudState;
  listen(port?: number): Promise<{ port: number; url: string }>;
  /** With `tlsDir` the certificate is kept there and used again next time. */
  listenHttps(port?: number, options?: { tlsDir?: string }): Promise<HttpsListener>;
  close(): Promise<void>;
}

export interface HttpsListener {
  port: number;
  url: string;
  /** The certificate's PEM file, for a client to trust. */
  caFile: string;
}

export interface RunningFakeCloud extends FakeCloud {
  port: number;
  url: string;
  /** Set when started with `https: true`. */
  https?: HttpsListener;
}

export interface FakeCloudOptions {
  routes?: Route[];
  /** Keeps the accounts, tokens and counters in this file across restarts. */
  stateFile?: string;
}

export declare function createFakeCloud(options?: FakeCloudOptions): FakeCloud;
export declare function startFakeCloud(
  options?: FakeCloudOptions & { port?: number; https?: boolean; tlsDir?: string },
): Promise<RunningFakeCloud>;

export interface ProgramOptions {
  port: number;
  https: boolean;
  stateDir?: string;
  cacheDir?: string;
  mediaDir?: string;
}
export declare function programOptions(argv: string[], env?: Record<string, string | undefined>): ProgramOptions;
