// Which of a run's outputs belong to one output port of its node. Runs do not
// always record their ports, so the answer falls back from the recorded port
// map to the outputs' metadata, their kind and finally their id suffix.

import type { MediaKind } from "../../bridge";
import type { OutputAsset } from "../../model";

/** The outputs store's records, by id, as far as the caller knows them. */
export type OutputRecords = ReadonlyMap<string, OutputAsset> | readonly OutputAsset[];

const PORT_KINDS: Readonly<Record<string, MediaKind>> = {
  image: "image",
  image_output: "image",
  video: "video",
  video_output: "video",
  audio: "audio",
  audio_output: "audio",
  voice: "audio",
  vocals: "audio",
  text: "text",
  text_output: "text",
};

const isBlank = (value: unknown): boolean => typeof value !== "string" || value.trim() === "";

function normalizedPort(name: string): string {
  return name.trim().replace(/[\s-]+/g, "_").toLowerCase();
}

/** The port name as it ends an output id: letters, digits, '_' and '-'. */
function idSuffixOf(portId: string): string {
  return portId
    .trim()
    .replace(/[^A-Za-z0-9_-]+/g, "_")
    .replace(/^_+|_+$/g, "");
}

function entryMatchesPort(entry: unknown, port: string): boolean {
  if (isBlank(entry)) return false;
  const normalized = normalizedPort(entry as string);
  return normalized === port || normalized.replace(/^(output_|out_)/, "") === port;
}

function idEndsWithPort(id: string, portId: string): boolean {
  const suffix = idSuffixOf(portId);
  return suffix !== "" && id.toLowerCase().endsWith(`-${suffix.toLowerCase()}`);
}

function lookupOf(outputs: OutputRecords): ReadonlyMap<string, OutputAsset> {
  if (!Array.isArray(outputs)) return outputs as ReadonlyMap<string, OutputAsset>;
  const byId = new Map<string, OutputAsset>();
  for (const output of outputs as readonly OutputAsset[]) if (!byId.has(output.id)) byId.set(output.id, output);
  return byId;
}

/**
 * Whether one output belongs to a port: by the port or stem its metadata
 * names, else by its kind or its id suffix. An output that names its port
 * is judged by that alone: both stems of a split are audio, and the vocals
 * port must not take the instrumental one for its kind.
 */
export function outputMatchesPort(asset: OutputAsset, portId: string): boolean {
  const port = normalizedPort(portId);
  if (port === "") return false;
  const metadata = asset.metadata ?? {};
  if (!isBlank(metadata.outputPortId) || !isBlank(metadata.stemType)) {
    return entryMatchesPort(metadata.outputPortId, port) || entryMatchesPort(metadata.stemType, port);
  }
  if (PORT_KINDS[port] !== undefined && PORT_KINDS[port] === asset.kind) return true;
  return idEndsWithPort(asset.id, portId);
}

/**
 * The output ids of a node's last run that belong to one of its output
 * ports; all of them when no port is named or nothing tells them apart.
 */
export function outputAssetsForPort(
  outputAssetIds: readonly unknown[] | null | undefined,
  outputAssetPorts: Readonly<Record<string, unknown>> | null | undefined,
  sourcePortId: string | null | undefined,
  outputs: OutputRecords,
): string[] {
  const ids = [...new Set((outputAssetIds ?? []).filter((id): id is string => !isBlank(id)))];
  const port = typeof sourcePortId === "string" ? normalizedPort(sourcePortId) : "";
  if (port === "" || ids.length === 0) return ids;

  const ports = outputAssetPorts ?? {};
  if (ids.some((id) => Object.hasOwn(ports, id) && !isBlank(ports[id]))) {
    return ids.filter((id) => Object.hasOwn(ports, id) && entryMatchesPort(ports[id], port));
  }

  const records = lookupOf(outputs);
  const listed = ids.map((id) => records.get(id));
  if (listed.some((asset) => asset && (!isBlank(asset.metadata?.outputPortId) || !isBlank(asset.metadata?.stemType)))) {
    return ids.filter((_, index) => {
      const asset = listed[index];
      return asset !== undefined && outputMatchesPort(asset, sourcePortId as string);
    });
  }

  const kind = PORT_KINDS[port];
  if (kind !== undefined && listed.some((asset) => typeof asset?.kind === "string")) {
    const ofKind = ids.filter((_, index) => listed[index]?.kind === kind);
    if (ofKind.length > 0) return ofKind;
  }

  const bySuffix = ids.filter((id) => idEndsWithPort(id, sourcePortId as string));
  return bySuffix.length > 0 ? bySuffix : ids;
}
