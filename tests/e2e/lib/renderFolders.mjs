// Where a timeline render works: a folder named "render-…" that it makes for
// itself and removes when it ends, however it ends.
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";

/** Every folder below `root` whose name starts with "render-": a render's work folder. */
export function renderFolders(root) {
  if (!existsSync(root)) return [];
  return readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isDirectory() && entry.name.startsWith("render-"))
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}
