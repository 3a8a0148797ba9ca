// The workspace session document: the recovery record of the open workflow
// tabs, their graphs and timelines, and the outputs they refer to. The native
// side stores the text as given; everything about its contents lives here.

import { readWorkspaceSession } from "../bridge/storageCommands";

export const WORKSPACE_SESSION_KIND = "zuvi-studio.workspace-session";
export const WORKSPACE_SESSION_SCHEMA_VERSION = "1.0";

export const SESSION_ASSET_KINDS = ["image", "video", "audio", "text"] as const;
export type SessionAssetKind = (typeof SESSION_ASSET_KINDS)[number];

/** What the session needs of a stored graph node; everything else passes through. */
export interface SessionNodeLike {
  id?: unknown;
  run?: { status?: unknown; outputAssetIds?: readonly unknown[] | null } | null;
  directInputAssets?: Readonly<Record<string, readonly unknown[] | null | undefined>> | null;
}

export interface SessionGraphLike {
  nodes?: readonly SessionNodeLike[] | null;
}

/** What the session needs of an open workflow tab. */
export interface SessionWorkflowLike {
  id: string;
  graph?: SessionGraphLike | null;
}

export interface SessionAssetLike {
  id: string;
}

export interface WorkspaceSession<W = SessionWorkflow, A = SessionAsset> {
  kind: typeof WORKSPACE_SESSION_KIND;
  schemaVersion: typeof WORKSPACE_SESSION_SCHEMA_VERSION;
  activeWorkflowId: string;
  workflows: W[];
  assets: A[];
}

/** A workflow record as a reader keeps it: its other members pass through. */
export interface SessionWorkflow {
  [member: string]: unknown;
  graph: Record<string, unknown> | null;
  id: string;
  path: string | null;
  timeline: SessionTimeline | null;
  title: string;
  storagePath?: unknown;
}

export interface SessionTimeline {
  [member: string]: unknown;
  tracks: { [member: string]: unknown; clips: unknown[] }[];
}

export interface SessionAsset {
  [member: string]: unknown;
  id: string;
  name: string;
  kind: SessionAssetKind;
}

// ------------------------------------------------------------------ build

function nodesOf(workflow: SessionWorkflowLike): readonly SessionNodeLike[] {
  const nodes = workflow.graph?.nodes;
  return Array.isArray(nodes) ? nodes : [];
}

/** Ids of the outputs that some node of the workflows refers to. */
export function referencedAssetIds(workflows: readonly SessionWorkflowLike[]): Set<string> {
  const ids = new Set<string>();
  for (const workflow of workflows) {
    for (const node of nodesOf(workflow)) {
      const outputIds = node.run?.outputAssetIds;
      if (Array.isArray(outputIds)) {
        for (const id of outputIds) if (typeof id === "string") ids.add(id);
      }
      const direct = node.directInputAssets;
      if (direct !== null && typeof direct === "object") {
        for (const list of Object.values(direct)) {
          if (!Array.isArray(list)) continue;
          for (const asset of list) {
            const id: unknown = asset !== null && typeof asset === "object" ? (asset as { id?: unknown }).id : undefined;
            if (typeof id === "string") ids.add(id);
          }
        }
      }
    }
  }
  return ids;
}

/**
 * The session document of the given tabs: the workflows as given, and the
 * outputs that they refer to, in the outputs' order.
 */
export function collectSessionAssets<W extends SessionWorkflowLike, A extends SessionAssetLike>(
  workflows: readonly W[],
  activeWorkflowId: string,
  outputs: readonly A[],
): WorkspaceSession<W, A> {
  const referenced = referencedAssetIds(workflows);
  return {
    kind: WORKSPACE_SESSION_KIND,
    schemaVersion: WORKSPACE_SESSION_SCHEMA_VERSION,
    activeWorkflowId,
    workflows: [...workflows],
    assets: outputs.filter((output) => referenced.has(output.id)),
  };
}

const isUrlKey = (key: string): boolean => key === "url" || key.endsWith("Url");

// In a JSON text a quote inside a string is always escaped and one outside
// never is, so where this stands before "blob:" it can only join the key of a
// member to its string value, one that starts with "blob:". The search is for
// "blob:" alone, whose first letter is far rarer than a quote.
const KEY_TO_VALUE = '":"';
const BLOB_SCHEME = "blob:";

/** The index of the unescaped quote that opens the string whose closing quote is at `close`. */
function openingQuote(text: string, close: number): number {
  for (let at = close - 1; ; at -= 1) {
    if (text[at] !== '"') continue;
    let backslashes = 0;
    while (text[at - 1 - backslashes] === "\\") backslashes += 1;
    if (backslashes % 2 === 0) return at;
  }
}

/** The index of the quote that closes the string opened at `open`. */
function closingQuote(text: string, open: number): number {
  let at = open + 1;
  while (text[at] !== '"') at += text[at] === "\\" ? 2 : 1;
  return at;
}

/**
 * The text without its members whose key is "url" or ends in "Url" and whose
 * value is a "blob:" string, each with the comma that joined it to the rest
 * of its object.
 */
function withoutBlobUrls(text: string): string {
  const kept: string[] = [];
  // Where the text not yet kept or cut starts.
  let from = 0;
  for (let found = text.indexOf(BLOB_SCHEME); found !== -1; found = text.indexOf(BLOB_SCHEME, found + 1)) {
    if (found < KEY_TO_VALUE.length || !text.startsWith(KEY_TO_VALUE, found - KEY_TO_VALUE.length)) continue;
    // The quote that closes the key.
    const at = found - KEY_TO_VALUE.length;
    const keyStart = openingQuote(text, at);
    if (!isUrlKey(JSON.parse(text.slice(keyStart, at + 1)) as string)) continue;
    const valueEnd = closingQuote(text, at + 2) + 1;
    // The comma before it, unless that went with a member cut before: then
    // this one is first in its object now, and the comma after it goes.
    let cutFrom = keyStart;
    let cutTo = valueEnd;
    if (text[keyStart - 1] === "," && keyStart - 1 >= from) cutFrom = keyStart - 1;
    else if (text[valueEnd] === ",") cutTo = valueEnd + 1;
    kept.push(text.slice(from, cutFrom));
    from = cutTo;
    found = cutTo - 1;
  }
  if (from === 0) return text;
  kept.push(text.slice(from));
  return kept.join("");
}

/**
 * The compact text of a session. "blob:" URLs name objects of the running
 * window and would dangle after a restart, so they are left out wherever they
 * stand.
 */
export function encodeWorkspaceSession(session: WorkspaceSession<unknown, unknown>): string {
  // A replacer function would make the writer several times slower on a
  // large workspace, and a pattern over the whole text twice as slow: the
  // members are found with a plain search and cut out of the text.
  return withoutBlobUrls(JSON.stringify(session));
}

// ------------------------------------------------------------------- read

type JsonObject = Record<string, unknown>;

const isObject = (value: unknown): value is JsonObject =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/**
 * Stands in for the full workflow-graph parser: a graph, or a whole workflow
 * document holding one, of schema "1.0" with node and edge arrays.
 */
export function hasWorkflowGraphShape(value: unknown): boolean {
  const graph = isObject(value) && isObject(value.graph) ? value.graph : value;
  return (
    isObject(graph) &&
    graph.schemaVersion === "1.0" &&
    Array.isArray(graph.nodes) &&
    Array.isArray(graph.edges)
  );
}

export interface ParseWorkspaceSessionOptions {
  /** Whether a stored graph can be restored; the workflow-graph parser plugs in here. */
  acceptGraph?: (graph: unknown) => boolean;
}

function sessionTimeline(value: unknown): SessionTimeline | null {
  if (!isObject(value) || !Array.isArray(value.tracks)) return null;
  const tracksValid = value.tracks.every((track: unknown) => isObject(track) && Array.isArray(track.clips));
  return tracksValid ? (value as SessionTimeline) : null;
}

function sessionAssets(value: unknown): SessionAsset[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (asset: unknown): asset is SessionAsset =>
      isObject(asset) &&
      typeof asset.id === "string" &&
      typeof asset.name === "string" &&
      (SESSION_ASSET_KINDS as readonly unknown[]).includes(asset.kind),
  );
}

/**
 * Reads a session text: throws when it is not JSON, answers null when it is
 * not a session of this schema or keeps no usable workflow.
 */
export function parseWorkspaceSession(text: string, options: ParseWorkspaceSessionOptions = {}): WorkspaceSession | null {
  const acceptGraph = options.acceptGraph ?? hasWorkflowGraphShape;
  const value: unknown = JSON.parse(text);
  if (
    !isObject(value) ||
    value.kind !== WORKSPACE_SESSION_KIND ||
    value.schemaVersion !== WORKSPACE_SESSION_SCHEMA_VERSION ||
    !Array.isArray(value.workflows)
  ) {
    return null;
  }

  const workflows: SessionWorkflow[] = [];
  const taken = new Set<string>();
  for (const record of value.workflows as unknown[]) {
    if (!isObject(record)) continue;
    const { id, title, graph } = record;
    if (typeof id !== "string" || id === "" || taken.has(id) || typeof title !== "string") continue;
    if (graph !== undefined && graph !== null && !acceptGraph(graph)) continue;
    taken.add(id);
    workflows.push({
      ...record,
      graph: isObject(graph) ? graph : null,
      id,
      path: typeof record.path === "string" ? record.path : null,
      timeline: sessionTimeline(record.timeline),
      title,
    });
  }
  const [first] = workflows;
  if (first === undefined) return null;

  const active = value.activeWorkflowId;
  return {
    kind: WORKSPACE_SESSION_KIND,
    schemaVersion: WORKSPACE_SESSION_SCHEMA_VERSION,
    activeWorkflowId: typeof active === "string" && taken.has(active) ? active : first.id,
    workflows,
    assets: sessionAssets(value.assets),
  };
}

/**
 * The last session written, as a reader keeps it; null without one (also
 * outside the desktop application). Fails when the file cannot be read or
 * holds no JSON.
 */
export async function loadWorkspaceSession(options: ParseWorkspaceSessionOptions = {}): Promise<WorkspaceSession | null> {
  const text = await readWorkspaceSession();
  return text === null ? null : parseWorkspaceSession(text, options);
}
