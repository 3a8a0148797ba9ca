// The timeline section of a workflow document. Writing keeps the record as
// the timeline store holds it, with its media paths made relative; reading
// keeps only the members the studio knows, with defaults for the rest, so a
// damaged or foreign section never breaks the timeline.

import { withoutUndefined, workflowFolderOf, type MediaKind } from "../../bridge";
import type { ClipSource } from "../../model";
import { isLocalPreviewUrl, isMediaKind } from "../../outputs";
import type {
  DirectorClip,
  DirectorClipGenerator,
  DirectorClipSource,
  DirectorClipStatus,
  Timeline,
  TimelineClip,
  TimelineClipAsset,
  TimelineTrack,
} from "../../timeline";
import { relocatePath, setMember, withoutPreviewUrls } from "./relocate";
import { isPlainObject, nonEmptyText } from "../values";

const DIRECTOR_STATUSES: ReadonlySet<string> = new Set(["draft", "ready", "generating", "completed", "failed"]);

// ---------------------------------------------------------------------------
// Writing

function assetForDocument(asset: unknown, folder: string | undefined): unknown {
  if (!isPlainObject(asset)) return asset;
  const copy: Record<string, unknown> = { ...asset };
  setMember(copy, "path", relocatePath(folder, copy.path, "relative"));
  setMember(copy, "projectPath", relocatePath(folder, copy.projectPath, "relative"));
  if (typeof copy.url === "string" && isLocalPreviewUrl(copy.url)) delete copy.url;
  if (isPlainObject(copy.metadata)) copy.metadata = withoutPreviewUrls(copy.metadata);
  return copy;
}

function withAsset<T>(item: T, folder: string | undefined): T {
  if (!isPlainObject(item) || !Object.hasOwn(item, "asset")) return item;
  return { ...item, asset: assetForDocument(item.asset, folder) } as T;
}

function clipForDocument(clip: unknown, folder: string | undefined): unknown {
  const copy = withAsset(clip, folder);
  if (!isPlainObject(copy) || !isPlainObject(copy.source)) return copy;
  const source: Record<string, unknown> = { ...copy.source };
  setMember(source, "metadataPath", relocatePath(folder, source.metadataPath, "relative"));
  return { ...copy, source };
}

/** A list of holders with each one's items under `key` mapped; a value of another shape stays as it is. */
function mapItemsOf(list: unknown, key: string, map: (item: unknown) => unknown): unknown {
  if (!Array.isArray(list)) return list;
  return list.map((holder) => {
    const items: unknown = isPlainObject(holder) ? holder[key] : undefined;
    return Array.isArray(items) ? { ...(holder as Record<string, unknown>), [key]: items.map(map) } : holder;
  });
}

/** The timeline as a document stores it: media paths relative to the folder, preview URLs gone. */
export function timelineForDocument(timeline: Timeline, folder: string | undefined): Timeline {
  return {
    ...timeline,
    tracks: mapItemsOf(timeline.tracks, "clips", (clip) => clipForDocument(clip, folder)),
    directorClips: mapItemsOf(timeline.directorClips, "sources", (source) => withAsset(source, folder)),
  } as Timeline;
}

// ---------------------------------------------------------------------------
// Reading

/** A finite number, also from text that converts to one. */
function numberOf(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string" || value.trim() === "") return undefined;
  const parsed = Number(value.trim());
  return Number.isFinite(parsed) ? parsed : undefined;
}

const textOf = (value: unknown): string | undefined => (nonEmptyText(value) ? value : undefined);
const booleanOf = (value: unknown): boolean | undefined => (typeof value === "boolean" ? value : undefined);
const mediaKindOf = (value: unknown): MediaKind | undefined => (isMediaKind(value) ? value : undefined);
const atLeast = (minimum: number, value: number | undefined, fallback: number): number =>
  value === undefined ? fallback : Math.max(minimum, value);

function randomId(prefix: string): string {
  const characters = Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
  return `${prefix}-${characters}`;
}

/** The record without its absent members, in the order given. */
const compact = <T>(members: Record<string, unknown>): T => withoutUndefined(members) as T;

function readAsset(value: unknown, folder: string | undefined): TimelineClipAsset | undefined {
  if (!isPlainObject(value)) return undefined;
  const kind = mediaKindOf(value.kind);
  if (kind === undefined) return undefined;
  return compact<TimelineClipAsset>({
    id: textOf(value.id),
    kind,
    metadata: isPlainObject(value.metadata) ? { ...value.metadata } : undefined,
    name: textOf(value.name) ?? "Asset",
    outputId: textOf(value.outputId),
    path: relocatePath(folder, textOf(value.path), "absolute"),
    projectPath: relocatePath(folder, textOf(value.projectPath), "absolute"),
    url: textOf(value.url),
  });
}

function readSource(value: unknown, folder: string | undefined): ClipSource | undefined {
  if (!isPlainObject(value) || (value.type !== "output" && value.type !== "local")) return undefined;
  return compact<ClipSource>({
    durationSeconds: numberOf(value.durationSeconds),
    externalTaskId: textOf(value.externalTaskId),
    metadataPath: relocatePath(folder, textOf(value.metadataPath), "absolute"),
    modelName: textOf(value.modelName),
    outputId: textOf(value.outputId),
    prompt: textOf(value.prompt),
    recipe: isPlainObject(value.recipe) ? { ...value.recipe } : undefined,
    remoteTaskId: textOf(value.remoteTaskId),
    resolution: textOf(value.resolution),
    type: value.type,
  });
}

function readClip(value: unknown, folder: string | undefined): TimelineClip | undefined {
  if (!isPlainObject(value)) return undefined;
  const kind = mediaKindOf(value.kind);
  if (kind === undefined) return undefined;
  return compact<TimelineClip>({
    asset: readAsset(value.asset, folder),
    durationFrames: numberOf(value.durationFrames),
    durationSeconds: atLeast(0.1, numberOf(value.durationSeconds), 1),
    groupId: textOf(value.groupId),
    id: textOf(value.id) ?? randomId("clip"),
    kind,
    name: textOf(value.name) ?? "Clip",
    source: readSource(value.source, folder),
    sourceInFrame: numberOf(value.sourceInFrame),
    sourceInSeconds: numberOf(value.sourceInSeconds),
    sourceOutFrame: numberOf(value.sourceOutFrame),
    sourceOutSeconds: numberOf(value.sourceOutSeconds),
    speed: numberOf(value.speed),
    startFrame: numberOf(value.startFrame),
    startSeconds: atLeast(0, numberOf(value.startSeconds), 0),
    volume: numberOf(value.volume),
  });
}

function readTrack(value: unknown, folder: string | undefined): TimelineTrack | undefined {
  if (!isPlainObject(value) || !Array.isArray(value.clips)) return undefined;
  const kind = mediaKindOf(value.kind);
  if (kind === undefined) return undefined;
  return compact<TimelineTrack>({
    clips: value.clips.flatMap((clip) => readClip(clip, folder) ?? []),
    hidden: booleanOf(value.hidden),
    id: textOf(value.id) ?? randomId("track"),
    kind,
    locked: booleanOf(value.locked),
    muted: booleanOf(value.muted),
    name: textOf(value.name) ?? kind,
  });
}

function readGenerator(value: unknown): DirectorClipGenerator | undefined {
  if (!isPlainObject(value)) return undefined;
  const definitionId = textOf(value.definitionId);
  const templateType = textOf(value.templateType);
  if (definitionId === undefined || templateType === undefined) return undefined;
  return compact<DirectorClipGenerator>({
    definitionId,
    outputKind: mediaKindOf(value.outputKind),
    templateType,
    variantId: textOf(value.variantId),
  });
}

function readDirectorSource(value: unknown, folder: string | undefined, clipDuration: number): DirectorClipSource | undefined {
  if (!isPlainObject(value)) return undefined;
  const kind = mediaKindOf(value.kind);
  if (kind === undefined) return undefined;
  return compact<DirectorClipSource>({
    asset: readAsset(value.asset, folder),
    durationFrames: numberOf(value.durationFrames),
    durationSeconds: atLeast(0.1, numberOf(value.durationSeconds), clipDuration),
    id: textOf(value.id) ?? randomId("source"),
    kind,
    name: textOf(value.name) ?? kind,
    startFrame: numberOf(value.startFrame),
    startSeconds: atLeast(0, numberOf(value.startSeconds), 0),
  });
}

function readDirectorClip(value: unknown, folder: string | undefined): DirectorClip | undefined {
  if (!isPlainObject(value)) return undefined;
  const durationSeconds = atLeast(0.1, numberOf(value.durationSeconds), 1);
  const sources = Array.isArray(value.sources)
    ? value.sources.flatMap((source) => readDirectorSource(source, folder, durationSeconds) ?? [])
    : [];
  return compact<DirectorClip>({
    durationFrames: numberOf(value.durationFrames),
    durationSeconds,
    generator: readGenerator(value.generator),
    id: textOf(value.id) ?? randomId("director"),
    model: textOf(value.model),
    name: textOf(value.name) ?? "Shot",
    prompt: textOf(value.prompt),
    sources,
    startFrame: numberOf(value.startFrame),
    startSeconds: atLeast(0, numberOf(value.startSeconds), 0),
    status:
      typeof value.status === "string" && DIRECTOR_STATUSES.has(value.status) ? (value.status as DirectorClipStatus) : undefined,
  });
}

/**
 * The timeline of a document's section, paths made absolute from the
 * document's folder; nothing when the section holds no track the studio can show.
 */
export function parseDocumentTimeline(section: unknown, workflowPath?: string | null): Timeline | undefined {
  return readDocumentTimeline(section, workflowPath ? workflowFolderOf(workflowPath) : undefined);
}

export function readDocumentTimeline(section: unknown, folder: string | undefined): Timeline | undefined {
  if (!isPlainObject(section) || !Array.isArray(section.tracks)) return undefined;
  const tracks = section.tracks.flatMap((track) => readTrack(track, folder) ?? []);
  if (tracks.length === 0) return undefined;
  const directorClips = Array.isArray(section.directorClips)
    ? section.directorClips.flatMap((director) => readDirectorClip(director, folder) ?? [])
    : [];
  const clipEnds = tracks.flatMap((track) => track.clips.map((clip) => clip.startSeconds + clip.durationSeconds));
  const directorEnds = directorClips.map((director) => director.startSeconds + director.durationSeconds);
  const contentEnd = Math.max(1, ...clipEnds, ...directorEnds);
  return compact<Timeline>({
    aspectRatio: textOf(section.aspectRatio) ?? "16:9",
    createdAt: textOf(section.createdAt),
    directorClips,
    durationMode: section.durationMode === "content" ? "content" : undefined,
    durationFrames: numberOf(section.durationFrames),
    durationSeconds: Math.max(1, contentEnd, numberOf(section.durationSeconds) ?? 0),
    fps: atLeast(1, numberOf(section.fps), 24),
    id: textOf(section.id) ?? `timeline-${Date.now().toString(36)}`,
    name: textOf(section.name) ?? "Edit Video",
    playheadFrame: numberOf(section.playheadFrame),
    playheadSeconds: atLeast(0, numberOf(section.playheadSeconds), 0),
    resolution: textOf(section.resolution) ?? "1080p",
    tracks,
    updatedAt: textOf(section.updatedAt),
  });
}
