// What the export dialog shows of the timeline's format, and how it words a
// render's failure.

import type { TextKey } from "../../i18n";

export const EXPORT_RESOLUTIONS = ["480p", "720p", "1080p", "1440p", "4k"] as const;
export type ExportResolution = (typeof EXPORT_RESOLUTIONS)[number];

const HEIGHTS: Readonly<Record<ExportResolution, number>> = { "480p": 480, "720p": 720, "1080p": 1080, "1440p": 1440, "4k": 2160 };
const FALLBACK_RESOLUTION: ExportResolution = "720p";

const isPreset = (value: string): value is ExportResolution => (EXPORT_RESOLUTIONS as readonly string[]).includes(value);

/** The preset the select shows: the timeline's own (any case), else 720p. */
export function exportResolutionOf(resolution: string): ExportResolution {
  const lower = resolution.toLowerCase();
  return isPreset(lower) ? lower : FALLBACK_RESOLUTION;
}

export function resolutionLabel(resolution: ExportResolution): string {
  return resolution === "4k" ? "4K" : resolution;
}

/** "w:h" or "w/h" with two positive numbers, else 16/9. */
function aspectValue(aspectRatio: string): number {
  const parts = aspectRatio.split(/[:/]/);
  if (parts.length === 2) {
    const [width, height] = parts.map((part) => (part.trim() === "" ? Number.NaN : Number(part)));
    if (width! > 0 && height! > 0 && Number.isFinite(width) && Number.isFinite(height)) return width! / height!;
  }
  return 16 / 9;
}

/** The picture size of an export: the preset's height, and an even width of the aspect. */
export function exportPixelSize(resolution: string, aspectRatio: string): { width: number; height: number } {
  const lower = resolution.toLowerCase();
  const height = isPreset(lower) ? HEIGHTS[lower] : HEIGHTS[FALLBACK_RESOLUTION];
  const width = Math.round(height * aspectValue(aspectRatio));
  return { width: width % 2 === 1 ? width + 1 : width, height };
}

export const EXPORT_FAILED: TextKey = "timeline.render.failed";
export const EXPORT_CANCELLED: TextKey = "timeline.render.cancelled";

// A map, not an object: a rejection text such as "constructor" must not find anything.
const NOTICES: ReadonlyMap<string, TextKey> = new Map<string, TextKey>([
  ["timeline-export:busy", "timeline.export.busy"],
  ["timeline-export:cancelled", EXPORT_CANCELLED],
  ["timeline-export:folder-missing", "timeline.export.folderMissing"],
  ["timeline-export:media-missing", "timeline.render.mediaMissing"],
  ["timeline-export:no-pictures", "timeline.render.noPictures"],
  ["timeline-export:still-stopping", "timeline.export.stillStopping"],
]);


/** The text of a rejection: a string as it is, an error's message, else nothing. */
export function rejectionText(error: unknown): string {
  if (typeof error === "string") return error;
  return error instanceof Error ? error.message : "";
}

/** The notice of a failed render; undefined for a failure the table does not know. */
export function knownExportNotice(error: unknown): TextKey | undefined {
  return NOTICES.get(rejectionText(error));
}
