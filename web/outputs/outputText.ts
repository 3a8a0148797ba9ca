// The small text rules that output records and their stored files share:
// file names and extensions, the service's storage URL form and the text of a
// text output.

import type { MediaKind } from "../bridge";
import { apiBase } from "../shell";
import { objectOf, presentText, scalarText, trimmedText } from "./values";

export const DEFAULT_EXTENSIONS: Readonly<Record<MediaKind, string>> = {
  audio: "mp3",
  image: "png",
  text: "txt",
  video: "mp4",
};

const CONTENT_TYPE_EXTENSIONS: Readonly<Record<string, string>> = {
  "image/jpeg": "jpg",
  "image/png": "png",
  "image/webp": "webp",
  "image/gif": "gif",
  "image/bmp": "bmp",
  "audio/mpeg": "mp3",
  "audio/mp3": "mp3",
  "audio/mp4": "m4a",
  "audio/aac": "aac",
  "audio/flac": "flac",
  "audio/ogg": "ogg",
  "audio/wav": "wav",
  "audio/x-wav": "wav",
  "video/mp4": "mp4",
  "video/webm": "webm",
  "video/quicktime": "mov",
};

function withoutQuery(text: string): string {
  const end = text.search(/[?#]/);
  return end < 0 ? text : text.slice(0, end);
}

/** The extension at the end of a URL or key (2 to 5 letters or digits), lower-cased. */
export function urlExtension(text: string): string | undefined {
  const match = /\.([A-Za-z0-9]{2,5})$/.exec(withoutQuery(text));
  return match?.[1]?.toLowerCase();
}

/** The last non-empty path piece of a URL or key. */
export function urlFileName(text: string): string | undefined {
  const pieces = withoutQuery(text)
    .split(/[/\\]/)
    .filter((piece) => piece !== "");
  return pieces.at(-1);
}

/** A content type without its parameters, trimmed and lower-cased. */
function bareContentType(contentType: string): string {
  return (contentType.split(";")[0] ?? "").trim().toLowerCase();
}

export function extensionForContentType(contentType: string): string | undefined {
  return CONTENT_TYPE_EXTENSIONS[bareContentType(contentType)];
}

/** The media kind a content type names: its image, video or audio family, or text for text and JSON. */
export function mediaKindOfContentType(contentType: string): MediaKind | undefined {
  const type = bareContentType(contentType);
  if (type.startsWith("image/")) return "image";
  if (type.startsWith("video/")) return "video";
  if (type.startsWith("audio/")) return "audio";
  if (type.startsWith("text/") || type === "application/json") return "text";
  return undefined;
}

function slug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, 36);
}

/** The file stem of a stored output: a slug of the base (or the kind), '_' and the cleaned suffix. */
export function outputFileStem(base: string, kind: string, suffix: string): string {
  const stem = slug(base);
  return `${stem === "" ? kind : stem}_${suffix.replace(/[^A-Za-z0-9_-]+/g, "_")}`;
}

export function outputIdSuffix(text: string): string {
  const suffix = text.replace(/[^A-Za-z0-9_-]+/g, "_").replace(/^_+|_+$/g, "");
  return suffix === "" ? "output" : suffix;
}

/** The site root of the service: the API base without its "/api" and final '/'. */
export function siteRoot(): string {
  return apiBase()
    .replace(/\/api$/, "")
    .replace(/\/$/, "");
}

/**
 * The service hands out object-store URLs on its internal port; those are
 * shown through the site's own "/s" path, which the page can reach.
 */
export function normalizeStorageUrl(url: string | undefined): string | undefined {
  const trimmed = url?.trim();
  if (trimmed === undefined || trimmed === "") return undefined;
  let parsed: URL;
  try {
    parsed = new URL(trimmed);
  } catch {
    return trimmed;
  }
  if (parsed.port === "9000" && parsed.pathname.startsWith("/zuvi/")) {
    return `${siteRoot()}/s${parsed.pathname}`;
  }
  return trimmed;
}

const TEXT_MEMBERS = ["outputText", "output_text", "transcript", "text", "result", "value", "content", "anything"];

type LeafText = (value: unknown) => string | undefined;

function textOf(value: unknown, leaf: LeafText): string | undefined {
  if (Array.isArray(value)) return firstTextBy(leaf, value as unknown[]);
  const object = objectOf(value);
  if (object === undefined) return leaf(value);
  return firstTextBy(leaf, [...TEXT_MEMBERS.map((name) => object[name]), ...Object.values(object)]);
}

function firstTextBy(leaf: LeafText, values: readonly unknown[]): string | undefined {
  for (const value of values) {
    const text = textOf(value, leaf);
    if (text !== undefined) return text;
  }
  return undefined;
}

/** The first value that gives a text: a string, an array's first text, or a known member of an object. */
export function firstText(...values: unknown[]): string | undefined {
  return firstTextBy(trimmedText, values);
}

/** As `firstText`, where a number or a truth value found on the way counts as its text. */
export function firstDeepText(...values: unknown[]): string | undefined {
  return firstTextBy(scalarText, values);
}

export function firstUrl(value: unknown): string | undefined {
  if (typeof value === "string") return trimmedText(value);
  if (Array.isArray(value)) {
    for (const element of value as unknown[]) {
      const url = firstUrl(element);
      if (url !== undefined) return url;
    }
  }
  return undefined;
}

function firstUsableEntry(entries: unknown, members: readonly string[]): string | undefined {
  if (!Array.isArray(entries)) return undefined;
  for (const entry of entries as unknown[]) {
    if (typeof entry === "string") {
      const url = trimmedText(entry);
      if (url !== undefined) return url;
      continue;
    }
    const object = objectOf(entry);
    for (const name of object === undefined ? [] : members) {
      const url = firstUrl(object?.[name]);
      if (url !== undefined) return url;
    }
  }
  return undefined;
}

/** Looks in the result, then in its `result`, then one level deeper. */
function nestedResults(result: unknown): Record<string, unknown>[] {
  const levels: Record<string, unknown>[] = [];
  let current = objectOf(result);
  while (current !== undefined && levels.length < 3) {
    levels.push(current);
    current = objectOf(current.result);
  }
  return levels;
}

export function imageUrlFromResult(result: unknown): string | undefined {
  for (const level of nestedResults(result)) {
    const url = firstUrl(level.imageUrls) ?? firstUsableEntry(level.images, ["url", "urls", "imageUrl", "imageUrls"]);
    if (url !== undefined) return url;
  }
  return undefined;
}

export function audioUrlFromResult(result: unknown): string | undefined {
  for (const level of nestedResults(result)) {
    const url =
      firstUrl(level.audioUrl) ??
      firstUrl(level.audio_url) ??
      firstUsableEntry(level.music, ["audioUrl", "audio_url", "url", "urls"]);
    if (url !== undefined) return url;
  }
  return undefined;
}

/** The members of a text output's metadata that an edit of its text writes alike. */
const EDITED_MEMBERS = ["transcript", "outputText", "output_text", "text"] as const;

/**
 * The text an edit set, when one did. An edit writes what was typed into
 * every text member, so members that all hold one string hold exactly what
 * was typed: blanks at either end, or nothing at all.
 */
export function editedTextOf(metadata: Record<string, unknown>): string | undefined {
  const [first, ...others] = EDITED_MEMBERS.map((member) => metadata[member]);
  return typeof first === "string" && others.every((other) => other === first) ? first : undefined;
}

/**
 * The exact text of a text output, the one its box edits and its file holds:
 * the text an edit set, else the first text in its generation metadata that
 * is not blank, as it is stored. It is what is written, compared, kept and
 * restored, so nothing here trims it; a label trims it where it shows it.
 */
export function outputTextOf(record: { metadata?: Record<string, unknown> }): string | undefined {
  const metadata = record.metadata ?? {};
  return (
    editedTextOf(metadata) ??
    firstTextBy(presentText, [metadata.transcript, metadata.outputText, metadata.output_text, metadata.text, metadata.resultPayload, metadata.result])
  );
}
