// A file's bytes as the native side answers them: the raw bytes, a line feed,
// then the record's other members as one line of compact JSON
// ({"name","contentType","sizeBytes"}). Compact JSON holds no raw line feed,
// so the last one ends the bytes. No file travels as JSON numbers; the bridge
// turns the answer back into the record its callers read.

import { isPlainObject } from "./json";
import type { OutputFileBlob, OutputFileBytes } from "./types";

export const MALFORMED_FILE_REPLY = "The shell answered a file read in an unknown form.";

const LINE_FEED = 0x0a;
/** Plenty for the record: a name is at most a few hundred bytes. */
const TAIL_SEARCH_BYTES = 64 * 1024;

type FileRecord = Omit<OutputFileBytes, "bytes">;

function recordOf(text: string): FileRecord {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(MALFORMED_FILE_REPLY);
  }
  if (
    !isPlainObject(parsed) ||
    typeof parsed.name !== "string" ||
    typeof parsed.contentType !== "string" ||
    typeof parsed.sizeBytes !== "number"
  ) {
    throw new Error(MALFORMED_FILE_REPLY);
  }
  return { name: parsed.name, contentType: parsed.contentType, sizeBytes: parsed.sizeBytes };
}

/** Where the record starts in the tail, or -1. */
function lastLineFeed(tail: Uint8Array): number {
  return tail.lastIndexOf(LINE_FEED);
}

/** The record of a framed answer held in memory; `bytes` is a view of the answer, not a copy. */
export function decodeFileBytes(answer: ArrayBuffer): OutputFileBytes {
  const all = new Uint8Array(answer);
  const from = Math.max(0, all.length - TAIL_SEARCH_BYTES);
  const split = lastLineFeed(all.subarray(from));
  if (split < 0) throw new Error(MALFORMED_FILE_REPLY);
  const end = from + split;
  const record = recordOf(new TextDecoder("utf-8").decode(all.subarray(end + 1)));
  return { name: record.name, bytes: all.subarray(0, end), contentType: record.contentType, sizeBytes: record.sizeBytes };
}

/** The record of a framed answer held as a Blob; only its tail is read into the page. */
export async function decodeFileBlob(answer: Blob): Promise<OutputFileBlob> {
  const from = Math.max(0, answer.size - TAIL_SEARCH_BYTES);
  const tail = new Uint8Array(await answer.slice(from).arrayBuffer());
  const split = lastLineFeed(tail);
  if (split < 0) throw new Error(MALFORMED_FILE_REPLY);
  const record = recordOf(new TextDecoder("utf-8").decode(tail.subarray(split + 1)));
  return { ...record, blob: answer.slice(0, from + split, record.contentType) };
}
