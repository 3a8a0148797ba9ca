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

export interface ControlClient {
  setKnobs(knobs: Knobs): Promise<unknown>;
  knobs(): Promise<Knobs>;
  requests(filter?: { path?: string; method?: string }): Promise<LoggedRequest[]>;
  /** Empties the request log only. */
  clearRequests(): Promise<unknown>;
  reset(): Promise<unknown>;
  revokeTokens(which?: { access?: boolean; refresh?: boolean }): Promise<unknown>;
}

export declare function controlClient(baseUrl: string): ControlClient;
