export interface FaultReply {
  status: number;
  json?: unknown;
  text?: string;
  raw?: string;
  contentType?: string;
  headers?: Record<string, string>;
}

export interface Fault {
  path: string;
  method?: string;
  /** how many requests it answers; every matching request until reset when absent */
  times?: number;
  reply?: FaultReply;
  /** close the connection without any reply */
  drop?: boolean;
}

export interface Knobs {
  delays?: Record<string, number>;
  faults?: Fault[];
  rotateRefreshTokens?: boolean;
  profile?: Record<string, unknown>;
  workers?: unknown;
  generationStats?: unknown;
  /** The update endpoint's offer ({version, notes, pub_date, url, signature}); null: 204. */
  update?: unknown;
}

export interface LoggedRequest {
  seq: number;
  method: string;
  path: string;
  query: string;
  headers: Record<string, string | string[] | undefined>;
  body: unknown;
  bodyBytes: number;
}

/** A file served at /media/<name>; exactly one of text, base64 and path. */
export interface MediaFile {
  name: string;
  text?: string;
  base64?: string;
  /** a file the server reads once, at registration */
  path?: string;
  /** "application/octet-stream" when absent */
  contentType?: string;
  /** pause before every piece but the first */
  pauseMs?: number;
  /** 64 KiB when absent */
  pieceBytes?: number;
  /** close the connection once this many body bytes went out */
  dropAfter?: number;
  /** chunked, without Content-Length */
  noLength?: boolean;
}

export interface ControlClient {
  setKnobs(knobs: Knobs): Promise<unknown>;
  knobs(): Promise<Knobs>;
  requests(filter?: { path?: string; method?: string }): Promise<LoggedRequest[]>;
  /** Serves a file at /media/<name>; answers its size and ETag. */
  registerMedia(file: MediaFile): Promise<{ name: string; size: number; etag: string }>;
  /** Empties the request log only. */
  clearRequests(): Promise<unknown>;
  reset(): Promise<unknown>;
  revokeTokens(which?: { access?: boolean; refresh?: boolean }): Promise<unknown>;
}

export declare function controlClient(baseUrl: string): ControlClient;
