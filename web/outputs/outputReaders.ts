// Readers of an output's generation metadata that the gallery, the Inspector
// and the timeline share: what was asked, what text came back, how long it runs.

import type { OutputAsset } from "./outputsStore";
import { firstNumber, firstObject, objectOf, presentText, type JsonObject } from "./values";

/** The request payload the output was generated from. */
export function outputRequestPayload(output: OutputAsset): JsonObject | undefined {
  const metadata = output.metadata ?? {};
  const request = objectOf(metadata.request);
  return firstObject(metadata.requestPayload, objectOf(request?.create)?.body, request);
}

const TEXT_MEMBERS = ["outputText", "output_text", "transcript", "text"] as const;

/** The text the output carries in its metadata, or in the result payload there. */
export function outputText(output: OutputAsset): string | undefined {
  const metadata = output.metadata ?? {};
  const result = objectOf(metadata.resultPayload) ?? {};
  for (const source of [metadata, result]) {
    for (const member of TEXT_MEMBERS) {
      const text = presentText(source[member]);
      if (text !== undefined) return text;
    }
  }
  return undefined;
}

function firstPositive(...values: unknown[]): number | undefined {
  for (const value of values) {
    const number = firstNumber(value);
    if (number !== undefined && number > 0) return number;
  }
  return undefined;
}

// "12s", "4.5 sec", "30 seconds" inside a free text such as "Video · 12s".
const META_DURATION = /(?:^|[^\d])(\d+(?:\.\d+)?)\s*(?:seconds|second|sec|s)\b/i;

/** The output's length in seconds as its records tell it, or undefined. */
export function outputDurationSeconds(output: OutputAsset): number | undefined {
  const metadata = output.metadata ?? {};
  const result = objectOf(metadata.resultPayload) ?? {};
  const request = outputRequestPayload(output) ?? {};
  const recorded = firstPositive(
    metadata.duration,
    metadata.durationSeconds,
    metadata.audioDurationSeconds,
    result.durationSeconds,
    result.duration,
    request.duration,
    request.input_duration,
    request.output_duration,
    request.durationSeconds,
  );
  if (recorded !== undefined) return recorded;
  const match = output.meta === undefined ? null : META_DURATION.exec(output.meta);
  return match === null ? undefined : firstPositive(match[1]);
}
