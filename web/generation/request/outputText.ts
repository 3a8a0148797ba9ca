// The text a text output carries. Results from different models keep it
// under different names, so the known places are searched in a fixed order.

import type { OutputAsset } from "../../model";

const PAYLOAD_TEXT_KEYS = ["outputText", "output_text", "transcript", "text", "result", "value", "content", "anything"];

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The first string inside a value: itself, the first of a list that has one, or the first of the known members. */
function textIn(value: unknown, seen = new Set<unknown>()): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value !== "object" || value === null || seen.has(value)) return undefined;
  seen.add(value);
  const candidates = Array.isArray(value) ? value : PAYLOAD_TEXT_KEYS.map((key) => (value as Record<string, unknown>)[key]);
  for (const candidate of candidates) {
    const found = textIn(candidate, seen);
    if (found !== undefined) return found;
  }
  return undefined;
}

/** The text of a text output, the empty text included; nothing for other kinds or when none is found. */
export function outputAssetText(asset: OutputAsset): string | undefined {
  if (asset.kind !== "text") return undefined;
  const metadata = isRecord(asset.metadata) ? asset.metadata : {};
  const payload = metadata.resultPayload;
  const payloadMembers = isRecord(payload) ? [payload.outputText, payload.output_text, payload.transcript] : [];
  for (const place of [metadata.transcript, metadata.outputText, metadata.output_text, metadata.text, ...payloadMembers, payload]) {
    const found = textIn(place);
    if (found !== undefined) return found;
  }
  return undefined;
}
