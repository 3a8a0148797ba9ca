// URLs under which the webview can show local media files.

import { hostAssetUrl, invokeCommand, isDesktopApp } from "./host";
import { blobOf, inMemoryFile, toUint8Array } from "./browserFiles";
import { mediaKindForPath, mimeTypeForPath } from "./paths";

/** The asset URL of a local file inside the desktop application, the path itself outside. */
export function toAssetUrl(path: string): string {
  return isDesktopApp() ? hostAssetUrl(path) : path;
}

export interface MediaPreviewOptions {
  /** Retry after a URL failed to load: the bytes route goes first. */
  refresh?: boolean;
  preferBlob?: boolean;
}

// One cache per route. A pending or settled URL is shared by every later
// request for the same path; only failures are forgotten, so the next request
// tries again.
const assetRouteUrls = new Map<string, Promise<string>>();
const bytesRouteUrls = new Map<string, Promise<string>>();

function memoised(cache: Map<string, Promise<string>>, path: string, load: () => Promise<string>): Promise<string> {
  const known = cache.get(path);
  if (known !== undefined) {
    return known;
  }
  const pending = load();
  cache.set(path, pending);
  pending.catch(() => {
    if (cache.get(path) === pending) {
      cache.delete(path);
    }
  });
  return pending;
}

function assetRoute(path: string): Promise<string> {
  return memoised(assetRouteUrls, path, async () => {
    // Resolving also admits the file to the asset scope.
    const resolved = await invokeCommand<string>("resolve_media_preview_path", { path });
    return hostAssetUrl(resolved);
  });
}

function bytesRoute(path: string, fresh = false): Promise<string> {
  if (fresh) forgetBytes(path);
  return memoised(bytesRouteUrls, path, async () => {
    const reply = await invokeCommand<ArrayBuffer | Uint8Array | number[]>("read_media_preview_bytes", { path });
    const bytes = toUint8Array(reply);
    // Revoked only when a refresh replaces it: until then every request shares it.
    return URL.createObjectURL(blobOf(bytes, mimeTypeForPath(path, mediaKindForPath(path))));
  });
}

// A URL that failed to show may hold stale or broken bytes: a refresh must not hand it out again.
function forgetBytes(path: string): void {
  const known = bytesRouteUrls.get(path);
  if (known === undefined) return;
  bytesRouteUrls.delete(path);
  known.then((url) => URL.revokeObjectURL(url), () => undefined);
}

export async function resolveMediaPreviewUrl(path: string, options: MediaPreviewOptions = {}): Promise<string> {
  if (!isDesktopApp()) {
    return inMemoryFile(path)?.url ?? path;
  }
  const refresh = options.refresh === true;
  const bytes = (): Promise<string> => bytesRoute(path, refresh);
  const asset = (): Promise<string> => assetRoute(path);
  const [first, second] = refresh || options.preferBlob === true ? [bytes, asset] : [asset, bytes];
  try {
    return await first();
  } catch {
    return second();
  }
}
