// What the browser preview keeps instead of files: an in-memory map of the
// outputs it "wrote", a local-storage copy of metadata documents, and
// downloads offered through a link. Only used outside the desktop application.

import type { ByteSource } from "./types";
import { lastPathSegment } from "./paths";

export interface InMemoryFile {
  bytes: Uint8Array;
  contentType: string;
  name: string;
  url: string;
}

// Lives as long as the page: entries are never removed and their object URLs
// never revoked, because previews may still show them.
const inMemoryFiles = new Map<string, InMemoryFile>();

export function inMemoryFile(path: string): InMemoryFile | undefined {
  return inMemoryFiles.get(path);
}

export function hasInMemoryFile(path: string): boolean {
  return inMemoryFiles.has(path);
}

export function keepInMemoryFile(path: string, name: string, bytes: Uint8Array, contentType: string): InMemoryFile {
  const entry: InMemoryFile = {
    bytes,
    contentType,
    name,
    url: URL.createObjectURL(blobOf(bytes, contentType)),
  };
  inMemoryFiles.set(path, entry);
  return entry;
}

export const BROWSER_METADATA_KEY_PREFIX = "zuvi-studio.projectFile.";

export function storeBrowserMetadata(path: string, content: string): void {
  window.localStorage.setItem(BROWSER_METADATA_KEY_PREFIX + path, content);
}

/** Offers bytes or text as a download named after the target path's last segment. */
export function offerBrowserDownload(blob: Blob, targetPath: string): void {
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = lastPathSegment(targetPath);
    link.rel = "noopener";
    // Some engines only follow a click on a link that is in the document.
    link.style.display = "none";
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** A blob of a copy of the bytes, so later changes to the caller's array do not leak in. */
export function blobOf(bytes: Uint8Array, type: string): Blob {
  return new Blob([new Uint8Array(bytes)], { type });
}

export function toUint8Array(bytes: ByteSource): Uint8Array {
  if (bytes instanceof Uint8Array) {
    return bytes;
  }
  if (bytes instanceof ArrayBuffer) {
    return new Uint8Array(bytes);
  }
  return Uint8Array.from(bytes);
}

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}
