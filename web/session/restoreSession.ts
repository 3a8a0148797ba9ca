// Reading the last workspace session back for use: direct inputs join the
// restored outputs, runs left waiting without a remote task are reset, and
// every local file gets a preview URL of this window again.

import { resolveMediaPreviewUrl } from "../bridge/previews";
import { readWorkspaceSession } from "../bridge/storageCommands";
import {
  parseWorkspaceSession,
  type ParseWorkspaceSessionOptions,
  type SessionAsset,
  type WorkspaceSession,
} from "./workspaceSession";

/** The path members whose preview URL member is made again from the path. */
const PREVIEW_PAIRS = [
  ["path", "url"],
  ["firstFramePath", "firstFrameUrl"],
  ["lastFramePath", "lastFrameUrl"],
  ["thumbnailPath", "thumbnailUrl"],
] as const;

type JsonObject = Record<string, unknown>;

const isObject = (value: unknown): value is JsonObject => value !== null && typeof value === "object" && !Array.isArray(value);

const isSessionAsset = (value: unknown): value is SessionAsset =>
  isObject(value) && typeof value.id === "string" && typeof value.name === "string" && typeof value.kind === "string";

function nodesOf(graph: unknown): JsonObject[] {
  return isObject(graph) && Array.isArray(graph.nodes) ? graph.nodes.filter(isObject) : [];
}

function directInputLists(node: JsonObject): unknown[][] {
  const direct = node.directInputAssets;
  return isObject(direct) ? Object.values(direct).filter((list): list is unknown[] => Array.isArray(list)) : [];
}

/** A run still waiting on the service can only be followed with its remote task; without one it starts over. */
function withWaitingRunReset(node: JsonObject): JsonObject {
  const run = node.run;
  if (!isObject(run) || (run.status !== "processing" && run.status !== "queued")) return node;
  if (typeof run.remoteTaskId === "string" && run.remoteTaskId !== "") return node;
  return { ...node, run: { status: "idle" } };
}

async function refreshPreviewUrls(asset: SessionAsset): Promise<void> {
  for (const [pathKey, urlKey] of PREVIEW_PAIRS) {
    const path = asset[pathKey];
    if (typeof path !== "string" || path === "") continue;
    try {
      asset[urlKey] = await resolveMediaPreviewUrl(path);
    } catch (error) {
      console.warn("[WorkspaceSession] Could not restore local media preview", error);
    }
  }
}

/**
 * The last session, ready for use, or null without one. Fails when the file
 * cannot be read or holds no JSON.
 */
export async function restoreWorkspaceSession(options: ParseWorkspaceSessionOptions = {}): Promise<WorkspaceSession | null> {
  const text = await readWorkspaceSession();
  if (text === null) return null;
  const session = parseWorkspaceSession(text, options);
  if (session === null) return null;

  // A later record of an id replaces the earlier one in its place.
  const byId = new Map<string, SessionAsset>();
  for (const asset of session.assets) byId.set(asset.id, { ...asset });
  const workflows = session.workflows.map((workflow) => {
    if (!isObject(workflow.graph)) return workflow;
    const nodes = nodesOf(workflow.graph).map((node) => {
      for (const list of directInputLists(node)) {
        for (const entry of list) if (isSessionAsset(entry) && !byId.has(entry.id)) byId.set(entry.id, { ...entry });
      }
      return withWaitingRunReset(node);
    });
    return { ...workflow, graph: { ...workflow.graph, nodes } };
  });

  // One at a time: each may fall back to reading the whole file.
  for (const asset of byId.values()) await refreshPreviewUrls(asset);

  // The graph and the outputs store share the refreshed records.
  for (const workflow of workflows) {
    for (const node of nodesOf(workflow.graph)) {
      const direct = node.directInputAssets;
      if (!isObject(direct)) continue;
      for (const [port, list] of Object.entries(direct)) {
        if (!Array.isArray(list)) continue;
        direct[port] = list.map((entry) => (isSessionAsset(entry) ? (byId.get(entry.id) ?? entry) : entry));
      }
    }
  }
  return { ...session, workflows, assets: [...byId.values()] };
}
