// Which face the media area shows, its class, and which URL it tries first:
// decisions over plain values, kept apart from the loading and the drawing.

import { isLocalPreviewUrl, type outputMediaUrls } from "../../outputs";
import type { PreviewKind } from "./previewModel";

export type MediaUrls = ReturnType<typeof outputMediaUrls>;

export type StageFace = "running" | "failed" | "waiting" | "thumbnail" | "video" | "image" | "audio" | "text";

export interface StageFacts {
  kind: PreviewKind;
  running: boolean;
  failed: boolean;
  previewReady: boolean;
  hasFallbackText: boolean;
  /** Whether media may load now (on screen, not zoomed too far out). */
  active: boolean;
}

/** The run's state first, then whether there is anything to show, then the kind's own face. */
export function stageFaceOf({ kind, running, failed, previewReady, hasFallbackText, active }: StageFacts): StageFace {
  if (running) return "running";
  if (failed) return "failed";
  if (!previewReady && !(kind === "text" && hasFallbackText)) return "waiting";
  if (kind !== "text" && !active) return "thumbnail";
  return kind;
}

const FACE_CLASSES: Readonly<Record<StageFace, string>> = {
  running: "empty running",
  failed: "empty failed",
  waiting: "empty",
  thumbnail: "thumbnail-only",
  video: "video-result",
  image: "image-result",
  audio: "audio-result",
  text: "text-result",
};

export function stageClassOf(face: StageFace, hasLyrics: boolean): string {
  const lyrics = face === "audio" ? ` ${hasLyrics ? "has-lyrics" : "no-lyrics"}` : "";
  return `graph-node-preview ${FACE_CLASSES[face]}${lyrics}`;
}

/** The output's context menu is offered wherever the output itself stands. */
export function stageHasMenu(face: StageFace, hasOutput: boolean): boolean {
  if (face === "text") return hasOutput;
  return face === "thumbnail" || face === "video" || face === "image" || face === "audio";
}

/** The URL already known for the main media, before any local file is resolved; audio keeps only a blob. */
export function knownUrlOf(kind: PreviewKind, urls: MediaUrls | undefined): string | undefined {
  if (kind === "video") return urls?.previewVideoUrls[0];
  if (kind === "image") return urls?.previewImageUrls[0];
  const first = urls?.activeMediaUrls[0];
  return first?.startsWith("blob:") === true ? first : undefined;
}

/**
 * The URLs worth trying, best first: the resolved one, then the candidates,
 * once each, without the ones that failed; while a local file is still being
 * resolved, only local ones.
 */
export function usableUrls(
  resolved: string | undefined,
  candidates: readonly (string | undefined)[],
  failed: ReadonlySet<string>,
  pending: boolean,
): string[] {
  return [...new Set([resolved, ...candidates].filter((url): url is string => url !== undefined && url !== ""))].filter(
    (url) => !failed.has(url) && (!pending || isLocalPreviewUrl(url)),
  );
}

/** The stage's ratio: the media's own once shown (measured, else remembered), else the node's. */
export function stageRatioOf(ready: boolean, measured: string | undefined, remembered: string | undefined, own: string | undefined): string | undefined {
  return ready ? (measured ?? remembered ?? own) : own;
}
