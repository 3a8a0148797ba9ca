// What the details card and the timeline read of an output's generation
// records. Each reader takes the first member that holds something, because
// every service and every version of the studio stored them a little apart.

import type { ClipSource } from "../../model";
import { alignedLyricsOf, lyricsOf } from "../audioMetadata";
import { outputDurationSeconds, outputRequestPayload } from "../outputReaders";
import type { OutputAsset } from "../outputsStore";
import { editedTextOf, firstDeepText } from "../outputText";
import { firstScalarText, objectOf, trimmedText, withoutUndefined } from "../values";

export type OutputSource = "cloud" | "local" | "remote" | "generated";

const payloadOf = (output: OutputAsset) => outputRequestPayload(output) ?? {};

export function outputPrompt(output: OutputAsset): string | undefined {
  const payload = payloadOf(output);
  return firstScalarText(payload.prompt, payload.text_prompt, payload.positive_prompt, payload.input_prompt, payload.description);
}

export function outputModel(output: OutputAsset): string | undefined {
  const payload = payloadOf(output);
  return firstScalarText(output.modelName, output.metadata?.modelName, payload.model, payload.modelName, payload.workflow);
}

/** "1080p / 16:9" when the request names both, else whichever it names. */
export function outputResolution(output: OutputAsset): string | undefined {
  const payload = payloadOf(output);
  const resolution = firstScalarText(payload.resolution, payload.quality);
  const aspect = firstScalarText(payload.aspectRatio, payload.aspect_ratio, payload.size);
  return resolution !== undefined && aspect !== undefined ? `${resolution} / ${aspect}` : (resolution ?? aspect);
}

export function outputTranscript(output: OutputAsset): string | undefined {
  if (output.kind !== "text") return undefined;
  const metadata = output.metadata ?? {};
  // An edited text is the transcript even when it was emptied: the other
  // members of the result hold no text of it, only its language and such.
  const edited = editedTextOf(metadata);
  if (edited !== undefined) return trimmedText(edited);
  return firstDeepText(metadata.transcript, metadata.outputText, metadata.output_text, metadata.text, metadata.resultPayload, metadata.result);
}

export function outputLanguage(output: OutputAsset): string | undefined {
  if (output.kind !== "text") return undefined;
  const metadata = output.metadata ?? {};
  const result = objectOf(metadata.resultPayload) ?? {};
  return firstScalarText(metadata.language, metadata.outputLanguage, metadata.output_language, result.outputLanguage, result.output_language);
}

export interface OutputLyrics {
  text: string;
  /** Lines with times, 0 when the lyrics are plain text. */
  alignedLines: number;
}

export function outputLyrics(output: OutputAsset): OutputLyrics | undefined {
  if (output.kind !== "audio") return undefined;
  const text = lyricsOf(output.metadata);
  return text === undefined ? undefined : { text, alignedLines: alignedLyricsOf(output.metadata).length };
}

export function outputSource(output: OutputAsset): OutputSource {
  if (output.id.startsWith("cloud-cache-")) return "cloud";
  if (output.path) return "local";
  if (output.key || output.url?.startsWith("http")) return "remote";
  return "generated";
}

const SIZE_UNITS = ["B", "KB", "MB", "GB"] as const;

/** 512 B, 1.5 KB, 12 MB; none for a size that is unknown or not above 0. */
export function byteSizeText(bytes: number | null | undefined): string | undefined {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return undefined;
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value >= 10 || unit === 0 ? value.toFixed(0) : value.toFixed(1)} ${SIZE_UNITS[unit]}`;
}

/** 8s and 7.3s below a minute, then minutes and seconds (1:16); none for an unknown or zero length. */
export function durationText(seconds: number | null | undefined): string | undefined {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return undefined;
  if (seconds < 60) return `${Number.isInteger(seconds) ? seconds : seconds.toFixed(1)}s`;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** What a timeline clip made from the output remembers of where it came from. */
export function clipSourceOfOutput(output: OutputAsset): ClipSource {
  return withoutUndefined<ClipSource>({
    durationSeconds: outputDurationSeconds(output),
    externalTaskId: output.externalTaskId,
    metadataPath: output.metadataPath,
    modelName: outputModel(output),
    outputId: output.id,
    prompt: outputPrompt(output),
    recipe: outputRequestPayload(output),
    remoteTaskId: output.remoteTaskId,
    resolution: outputResolution(output),
    type: "output",
  });
}
