// The derived values of a node's media area that need no drawing: which
// output it shows, under which identity, whether media may load, the
// language of a text output and what an edit of its text writes into its
// record.

import { isPlainObject } from "../../bridge";
import { outputMatchesPort } from "../../generation";
import type { NodeRun, OutputAsset } from "../../model";
import { firstTrimmed } from "../../outputs";
import { outputsOfRun } from "../canvas/outputsOfRun";

export type PreviewKind = "image" | "video" | "audio" | "text";

/** Below this zoom a node is too small for its media to be worth loading. */
export const LOW_ZOOM = 0.65;
export const DEFAULT_AUDIO_HEIGHT = 150;
export const LYRICS_AUDIO_HEIGHT = 310;

export function isRunning(run: NodeRun | null | undefined): boolean {
  return run?.status === "queued" || run?.status === "processing";
}

export function isDownloading(run: NodeRun | null | undefined): boolean {
  return isRunning(run) && run?.remoteStatus === "LOCAL_DOWNLOADING";
}

/** The output the area shows: the run's output of its preview port, else of the node's kind, else its first. */
export function shownOutputOf(
  outputs: readonly OutputAsset[],
  run: NodeRun | null | undefined,
  kind: PreviewKind,
): OutputAsset | undefined {
  if (run === null || run === undefined || isRunning(run)) return undefined;
  if ((run.outputAssetIds ?? []).length === 0 && !run.remoteTaskId) return undefined;
  const ofRun = outputsOfRun(outputs, run);
  const port = run.previewSourcePortId;
  const byPort = port ? ofRun.find((output) => outputMatchesPort(output, port)) : undefined;
  return byPort ?? ofRun.find((output) => output.kind === kind) ?? ofRun[0];
}

export function previewIdentity(output: OutputAsset | undefined, kind: PreviewKind, run: NodeRun | null | undefined): string {
  return [output?.id ?? "", kind, run?.previewSourcePortId ?? ""].join(":");
}

/** Whether the area may load media now. Audio never loads at low zoom: its waveform is unreadable there. */
export function isMediaActive(visible: boolean, lowZoom: boolean, showAtLowZoom: boolean, kind: PreviewKind): boolean {
  if (!visible) return false;
  return !lowZoom || (showAtLowZoom && (kind === "image" || kind === "video"));
}

/** The members whose change makes every URL worth trying again. */
const MEDIA_FIELDS = [
  "id",
  "url",
  "path",
  "thumbnailUrl",
  "thumbnailPath",
  "firstFrameUrl",
  "firstFramePath",
  "lastFrameUrl",
  "lastFramePath",
  "key",
  "thumbnailKey",
  "firstFrameKey",
  "lastFrameKey",
] as const satisfies readonly (keyof OutputAsset)[];

export function mediaFieldsKey(output: OutputAsset | undefined): string {
  if (output === undefined) return "";
  return JSON.stringify(MEDIA_FIELDS.map((field) => output[field] ?? null));
}

/** The height of an area whose stage has no ratio of its own. */
export function areaHeightOf(kind: PreviewKind, previewHeight: number | undefined, hasLyrics: boolean): number | undefined {
  if (kind !== "audio") return previewHeight;
  const height = previewHeight ?? DEFAULT_AUDIO_HEIGHT;
  return hasLyrics ? Math.max(LYRICS_AUDIO_HEIGHT, height) : height;
}

const payloadOf = (metadata: Record<string, unknown>): Record<string, unknown> =>
  isPlainObject(metadata.resultPayload) ? metadata.resultPayload : {};

export function shownLanguageOf(output: OutputAsset | undefined): string | undefined {
  const metadata = output?.metadata ?? {};
  const payload = payloadOf(metadata);
  return firstTrimmed(metadata.language, metadata.outputLanguage, metadata.output_language, payload.outputLanguage, payload.output_language);
}

/** The record members an edited text replaces: every place a reader may look for it. */
export function textEditPatch(output: OutputAsset, text: string): Pick<OutputAsset, "metadata"> {
  const metadata = output.metadata ?? {};
  const payload = payloadOf(metadata);
  return {
    metadata: {
      ...metadata,
      outputText: text,
      output_text: text,
      text,
      transcript: text,
      resultPayload: { ...payload, outputText: text, output_text: text, transcript: text },
    },
  };
}

/** Whether a path runs through a folder named `inputs` (either separator, any case). */
export function isUnderInputs(path: string): boolean {
  return path
    .split(/[\\/]/)
    .slice(0, -1)
    .some((part) => part.toLowerCase() === "inputs");
}
