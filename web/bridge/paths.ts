// File names, path joins and the extension tables of the front end. These are
// plain functions over text: they never touch the file system.

import type { MediaKind } from "./types";

export const UNTITLED_WORKFLOW_NAME = "Untitled Workflow";
const MAX_FILE_NAME_LENGTH = 96;

/** A name that every file system the studio writes to can hold; `fallback` when nothing of the text is left. */
export function sanitizeFileName(text: string, fallback: string = UNTITLED_WORKFLOW_NAME): string {
  const cleaned = text
    .trim()
    .replace(/[<>:"/\\|?*\u0000-\u001f]+/g, "-")
    .replace(/\s+/g, " ")
    .replace(/^\.+/, "")
    .replace(/\.+$/, "")
    .slice(0, MAX_FILE_NAME_LENGTH);
  return cleaned.length > 0 ? cleaned : fallback;
}

/** Joins with the folder's own separator: a backslash if the folder has one, else "/". */
export function joinPath(folder: string, name: string): string {
  const separator = folder.includes("\\") ? "\\" : "/";
  return folder.replace(/[\\/]+$/, "") + separator + name;
}

/** The text after the last slash or backslash. */
export function lastPathSegment(path: string): string {
  const index = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(index + 1);
}

/**
 * The file name of a path or URL. The query and fragment go first, so a
 * slash inside a signed URL's query never becomes the name.
 */
export function fileNameOfLocation(location: string): string {
  const end = location.search(/[?#]/);
  return lastPathSegment(end < 0 ? location : location.slice(0, end));
}

/** A path with its extension is absolute: a drive, a UNC prefix or a leading slash. */
export function looksAbsolutePath(path: string): boolean {
  return /^[A-Za-z]:[\\/]/.test(path) || path.startsWith("\\\\") || path.startsWith("/");
}

/** Default path of the workflow save dialog. */
export function workflowFileName(title?: string | null, folder?: string | null): string {
  const fileName = `${sanitizeFileName(title ?? UNTITLED_WORKFLOW_NAME)}.zvw`;
  return folder !== undefined && folder !== null && folder.trim().length > 0 ? joinPath(folder, fileName) : fileName;
}

// ---------------------------------------------------------------------------
// Output file types

export interface OutputFileType {
  extension: string;
  label: string;
}

const OUTPUT_TYPE_LABELS: Readonly<Record<string, string>> = {
  aac: "AAC Audio",
  flac: "FLAC Audio",
  gif: "GIF Image",
  jpeg: "JPEG Image",
  jpg: "JPEG Image",
  m4a: "M4A Audio",
  mov: "QuickTime Video",
  mp3: "MP3 Audio",
  mp4: "MP4 Video",
  ogg: "OGG Audio",
  png: "PNG Image",
  wav: "WAV Audio",
  webm: "WebM Video",
  webp: "WebP Image",
};

/** The type of an output by its name's extension (1 to 8 ASCII letters or digits), or null. */
export function outputFileType(fileName: string): OutputFileType | null {
  const match = /\.([A-Za-z0-9]{1,8})$/.exec(fileNameOfLocation(fileName));
  if (!match?.[1]) {
    return null;
  }
  const extension = match[1].toLowerCase();
  return { extension, label: OUTPUT_TYPE_LABELS[extension] ?? `${extension.toUpperCase()} File` };
}

/** Replaces the final extension of a path's last segment by the type's own. */
export function forceExtension(path: string, type: OutputFileType | null): string {
  if (type === null) {
    return path;
  }
  const index = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const folder = path.slice(0, index + 1);
  const base = path.slice(index + 1).replace(/\.[^./\\]*$/, "");
  const extension = type.extension.replace(/^\./, "").toLowerCase();
  return `${folder}${base.length > 0 ? base : "output"}.${extension}`;
}

// ---------------------------------------------------------------------------
// MIME types and kinds

const MIME_BY_ENDING: ReadonlyArray<readonly [readonly string[], string]> = [
  [[".jpg", ".jpeg"], "image/jpeg"],
  [[".webp"], "image/webp"],
  [[".gif"], "image/gif"],
  [[".bmp"], "image/bmp"],
  [[".avif"], "image/avif"],
  [[".png"], "image/png"],
  [[".mp4"], "video/mp4"],
  [[".webm"], "video/webm"],
  [[".mov"], "video/quicktime"],
  [[".mkv"], "video/x-matroska"],
  [[".avi"], "video/x-msvideo"],
  [[".mp3"], "audio/mpeg"],
  [[".m4a"], "audio/mp4"],
  [[".wav"], "audio/wav"],
  [[".flac"], "audio/flac"],
  [[".ogg"], "audio/ogg"],
  [[".aac"], "audio/aac"],
  [[".txt"], "text/plain"],
];

/** MIME type by the path's ending, else by the kind. */
export function mimeTypeForPath(path: string, kind?: MediaKind | string | null): string {
  const lower = path.toLowerCase();
  for (const [endings, mime] of MIME_BY_ENDING) {
    if (endings.some((ending) => lower.endsWith(ending))) {
      return mime;
    }
  }
  return mimeTypeForKind(kind);
}

/** The MIME type assumed for media of a kind whose own type is unknown; an unknown kind is taken as an image. */
export function mimeTypeForKind(kind?: MediaKind | string | null): string {
  switch (kind) {
    case "video":
      return "video/mp4";
    case "audio":
      return "audio/wav";
    case "text":
      return "text/plain";
    default:
      return "image/png";
  }
}

const VIDEO_ENDINGS = [".mp4", ".mov", ".webm", ".mkv", ".avi", ".m4v"];
const AUDIO_ENDINGS = [".mp3", ".m4a", ".wav", ".flac", ".ogg", ".aac"];

export function mediaKindForPath(path: string): "video" | "audio" | "image" {
  const lower = path.toLowerCase();
  if (VIDEO_ENDINGS.some((ending) => lower.endsWith(ending))) {
    return "video";
  }
  if (AUDIO_ENDINGS.some((ending) => lower.endsWith(ending))) {
    return "audio";
  }
  return "image";
}

export type ProjectItemKind = "workflow" | "image" | "video" | "audio" | "text" | "document";

const PROJECT_ITEM_KINDS: Readonly<Record<string, ProjectItemKind>> = {
  zvw: "workflow",
  png: "image",
  jpg: "image",
  jpeg: "image",
  webp: "image",
  gif: "image",
  bmp: "image",
  avif: "image",
  mp4: "video",
  mov: "video",
  webm: "video",
  mkv: "video",
  avi: "video",
  m4v: "video",
  wav: "audio",
  mp3: "audio",
  flac: "audio",
  ogg: "audio",
  m4a: "audio",
  txt: "text",
  md: "text",
};

/** Kind of a renamed item in the browser preview; the native tree has its own table. */
export function projectItemKindForName(name: string): ProjectItemKind {
  const extension = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  return Object.hasOwn(PROJECT_ITEM_KINDS, extension) ? (PROJECT_ITEM_KINDS[extension] ?? "document") : "document";
}
