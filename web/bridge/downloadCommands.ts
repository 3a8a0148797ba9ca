// Downloads of generated media and the desktop openers for URLs and text files.

import { invokeCommand, isDesktopApp } from "./host";
import { blobOf, offerBrowserDownload } from "./browserFiles";
import { decodeFileBytes } from "./fileBytes";
import { fileNameOfLocation } from "./paths";
import { progressChannel, type DownloadProgressCallback } from "./progress";
import type { DownloadedMedia, DownloadProgress, MediaKind, OutputFileBytes } from "./types";

export const DEFAULT_DOWNLOAD_NAME = "output-media";
export const TEXT_DOWNLOAD_TYPE = "application/json;charset=utf-8";

/**
 * Downloads media into the workflow's `outputs` folder under a unique name.
 * Progress that arrives after the reply is dropped, so a caller never sees a
 * download "move" once it has been told the file is there.
 */
export async function downloadOutputMedia(
  workflowPath: string | null | undefined,
  name: string,
  kind: MediaKind | string,
  url: string,
  onProgress?: DownloadProgressCallback | null,
): Promise<DownloadedMedia | null> {
  if (!isDesktopApp()) {
    return null;
  }
  let open = true;
  const channel = progressChannel<DownloadProgress>((progress) => {
    if (open) {
      onProgress?.(progress);
    }
  });
  try {
    return await invokeCommand<DownloadedMedia>("download_output_media", {
      workflowPath: workflowPath ?? null,
      name,
      kind,
      url,
      onProgress: channel,
    });
  } finally {
    open = false;
  }
}

async function fetchBytes(url: string): Promise<Response> {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`Download failed: ${response.status}`);
  }
  return response;
}

export async function downloadUrlBytes(url: string): Promise<OutputFileBytes> {
  if (isDesktopApp()) {
    return decodeFileBytes(await invokeCommand<ArrayBuffer>("download_url_bytes", { url }));
  }
  const response = await fetchBytes(url);
  const bytes = new Uint8Array(await response.arrayBuffer());
  const name = fileNameOfLocation(url);
  return {
    name: name.length > 0 ? name : DEFAULT_DOWNLOAD_NAME,
    bytes,
    contentType: response.headers.get("content-type") ?? "application/octet-stream",
    sizeBytes: bytes.length,
  };
}

export async function downloadUrlToFile(url: string, targetPath: string): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("download_url_to_file", { url, targetPath });
    return;
  }
  const response = await fetchBytes(url);
  const bytes = new Uint8Array(await response.arrayBuffer());
  offerBrowserDownload(blobOf(bytes, response.headers.get("content-type") ?? "application/octet-stream"), targetPath);
}

export async function openExternalUrl(url: string): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("open_external_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

export async function writeTextFile(path: string, content: string): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("write_text_file", { path, content });
    return;
  }
  offerBrowserDownload(new Blob([content], { type: TEXT_DOWNLOAD_TYPE }), path);
}
