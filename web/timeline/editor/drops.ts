// What a dropped payload or Node Library template becomes on the timeline.

import {
  findNodeType,
  getNodeDefinition,
  getNodeVariant,
  localizedNodeTitle,
  type Translator,
} from "../../generation";
import type { MediaKind } from "../../bridge";
import type { GraphDragPayload, OutputAsset, TimelineDragPayload } from "../../model";
import { clipSourceOfOutput, outputDurationSeconds } from "../../outputs";
import { probeMediaSeconds } from "../media/probe";
import type { TimelineClip } from "../model";
import type { NewDirectorClip, NewClip } from "../timelineStore";

export function clipDefaultSeconds(kind: MediaKind): number {
  return kind === "image" ? 4 : 5;
}

export function directorDefaultSeconds(outputKind: MediaKind | undefined): number {
  return outputKind === "image" || outputKind === "text" ? 4 : 5;
}

/** The kinds that tracks take; text belongs to text tracks, which nothing drops onto. */
export const TRACK_MEDIA_KINDS: readonly MediaKind[] = ["audio", "image", "video"];

export const isTrackMedia = (kind: MediaKind): boolean => TRACK_MEDIA_KINDS.includes(kind);

/** The media's own length; images, and media whose length cannot be learnt, get the default. */
export async function probeClipDuration(path: string, kind: MediaKind): Promise<number> {
  if (kind === "image" || path === "") return clipDefaultSeconds(kind);
  try {
    return (await probeMediaSeconds(path)) ?? clipDefaultSeconds(kind);
  } catch (error) {
    console.warn("[Timeline] Media probe failed; using default duration", error);
    return clipDefaultSeconds(kind);
  }
}

const defined = <T extends object>(record: T): T =>
  Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;

export type DroppedClip = Omit<NewClip, "startSeconds" | "trackId">;

/** The clip a payload adds, or null for an unknown output or one without track media. */
export function clipFromDrop(payload: TimelineDragPayload, outputs: readonly OutputAsset[]): DroppedClip | null {
  if (payload.kind === "project-item") {
    const kind = payload.mediaKind;
    return {
      asset: { kind, name: payload.name, projectPath: payload.path },
      durationSeconds: clipDefaultSeconds(kind),
      kind,
      name: payload.name,
      source: { type: "local" },
    };
  }
  const output = outputs.find((candidate) => candidate.id === payload.outputId);
  if (output === undefined || !isTrackMedia(output.kind)) return null;
  const metadata = defined({
    firstFrameUrl: output.firstFrameUrl,
    lastFrameUrl: output.lastFrameUrl,
    remoteTaskId: output.remoteTaskId,
    thumbnailUrl: output.thumbnailUrl,
  });
  const asset: NonNullable<TimelineClip["asset"]> = defined({
    id: output.id,
    kind: output.kind,
    metadata,
    name: output.name,
    outputId: output.id,
    path: output.path,
    url: output.url,
  });
  return {
    asset,
    durationSeconds: output.kind === "image" ? 4 : (outputDurationSeconds(output) ?? 5),
    kind: output.kind,
    name: output.name,
    source: clipSourceOfOutput(output),
  };
}

/** A director shot for a Node Library template whose definition makes something, else null. */
export function directorClipFromTemplate(
  payload: GraphDragPayload | null,
  startSeconds: number,
  t: Translator,
): NewDirectorClip | null {
  if (payload?.kind !== "node-template") return null;
  const nodeType = findNodeType(payload.templateType);
  const definition = nodeType && getNodeDefinition(nodeType.definitionId);
  if (nodeType === undefined || definition === undefined || definition.outputKind === undefined) return null;
  const variantId = payload.variantId ?? nodeType.variantId;
  const variant = variantId === undefined ? undefined : getNodeVariant(definition.id, variantId);
  return {
    durationSeconds: directorDefaultSeconds(definition.outputKind),
    generator: defined({
      definitionId: definition.id,
      outputKind: definition.outputKind,
      templateType: payload.templateType,
      variantId: variant?.id,
    }),
    model: variant?.title ?? definition.title,
    name: localizedNodeTitle(t, definition, variant),
    prompt: "",
    sources: [],
    startSeconds,
    status: "draft",
  };
}
