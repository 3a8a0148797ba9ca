// Music that reached the studio without its lyrics (a file imported or
// listed again) gets them back from its metadata document, else from the
// service's list of audio outputs. Each lookup runs once per node and output.

import { useEffect, useRef } from "react";

import { type OutputAsset } from "../../model";
import { fetchCloudOutputs, readOutputMetadataForMedia } from "../../outputs";
import { hasLyrics, shownLyricsOf } from "./lyricsLines";
import { workflowOutputs } from "../ports";

const MATCH_FIELDS = ["id", "key", "name", "remoteTaskId", "externalTaskId", "url"] as const;

const present = (value: string | undefined): value is string => typeof value === "string" && value !== "";

/** The cloud entry that is this output, by any identifying member both have. */
export function matchingCloudOutput(output: OutputAsset, entries: readonly OutputAsset[]): OutputAsset | undefined {
  return entries.find(
    (entry) =>
      entry.kind === "audio" &&
      MATCH_FIELDS.some((field) => present(entry[field]) && present(output[field]) && entry[field] === output[field]),
  );
}

/** The cloud entry's members over the output, but the output keeps what makes it this workflow's record. */
export function recoveredFromCloud(output: OutputAsset, entry: OutputAsset): OutputAsset {
  return {
    ...entry,
    createdAt: output.createdAt,
    id: output.id,
    path: output.path,
    status: output.status,
    name: output.name !== "" ? output.name : entry.name,
    url: present(output.url) ? output.url : entry.url,
  };
}

// A canvas shows many songs at once: those that miss their lyrics share one
// request for the list while it is under way, and a later miss asks afresh.
let cloudAudioLoad: Promise<OutputAsset[]> | null = null;
function cloudAudioOutputs(): Promise<OutputAsset[]> {
  cloudAudioLoad ??= fetchCloudOutputs("audio").finally(() => {
    cloudAudioLoad = null;
  });
  return cloudAudioLoad;
}

const currentOutput = (id: string): OutputAsset | undefined =>
  workflowOutputs().find(id);

export function useLyricsRecovery(nodeId: string, output: OutputAsset | undefined, active: boolean): void {
  const done = useRef(new Set<string>());
  const wanted = active && output !== undefined && output.kind === "audio" && !hasLyrics(shownLyricsOf(output.metadata));
  const id = output?.id;
  const path = output?.path;

  useEffect(() => {
    if (!wanted || id === undefined) return undefined;
    let live = true;
    const metadataKey = `${nodeId}:metadata:${id}:${path ?? ""}`;
    const cloudKey = `${nodeId}:cloud:${id}`;
    void (async () => {
      if (path !== undefined && !done.current.has(metadataKey)) {
        done.current.add(metadataKey);
        const read = await readOutputMetadataForMedia(path).catch(() => null);
        if (!live) return;
        if (read?.metadata !== undefined) workflowOutputs().update(id, read);
        const updated = currentOutput(id);
        if (updated !== undefined && hasLyrics(shownLyricsOf(updated.metadata))) return;
      }
      if (done.current.has(cloudKey)) return;
      done.current.add(cloudKey);
      try {
        const entries = await cloudAudioOutputs();
        const own = currentOutput(id);
        if (!live || own === undefined) return;
        const entry = matchingCloudOutput(own, entries);
        if (entry !== undefined && hasLyrics(shownLyricsOf(entry.metadata))) {
          workflowOutputs().update(id, recoveredFromCloud(own, entry));
        }
      } catch (error) {
        console.warn("[AudioPreview] Failed to recover cloud audio metadata.", error);
      }
    })();
    return () => {
      live = false;
    };
  }, [wanted, nodeId, id, path]);
}
