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
  /** The reply of GET /pricing, any JSON; by default a few entries equal to built-in prices. */
  pricing?: unknown;
  /** Scripts of the next tasks (no `id`) or of named ones, each taken by one creation. */
  tasks?: TaskScript[];
}

/** How one generation task lives instead of the default life. */
export interface TaskScript {
  /** The task it is for ("task-3"); without it, the next task created. */
  id?: string;
  /** Status replies of the polls, in order, before the task ends. */
  statuses?: { status?: string; progress?: number; queuePosition?: number; queueTotal?: number; [member: string]: unknown }[];
  /** Outputs of the completed task, as given; [] for none. */
  outputs?: Record<string, unknown>[];
  /** Ends the task FAILED with these members. */
  failure?: { errorCode?: string; errorMessage?: string; [member: string]: unknown };
  /** Repeats the last status instead of ending until the task is released. */
  hold?: boolean;
  /** Members merged into the creation reply. */
  creation?: Record<string, unknown>;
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
  /**
   * stop every transfer at this byte of the file (counted from its start)
   * until `releaseMedia(name)`; a transfer that starts past it is not held
   */
  holdAt?: number;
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
  /** Lets a held task end at its next poll. */
  releaseTask(taskId: string): Promise<unknown>;
  /** Lets the transfers held on a file go on, and holds none after; answers how many were waiting. */
  /** How many transfers of a held media file wait at its hold now. */
  heldMedia(name: string): Promise<{ name: string; waiting: number }>;
  releaseMedia(name: string): Promise<{ name: string; waiting: number }>;
}

export declare function controlClient(baseUrl: string): ControlClient;
