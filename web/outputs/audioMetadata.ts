// Audio generation metadata: music providers nest their answer (lyrics,
// title, cover image, aligned lyrics) at different depths, so the readers
// look in a fixed order of places and keep the first value found.

import { parseLrcLyrics, parseLyricLines, type LyricLine } from "./lyrics";
import { firstNumber, firstObject, firstTrimmed, objectOf, type JsonObject } from "./values";

export interface AudioMetadataSources {
  metadata?: unknown;
  result?: unknown;
  resultPayload?: unknown;
}

export interface AudioMetadata {
  audioId?: string;
  audioIndex?: number;
  contentType?: string;
  duration?: number;
  imageLargeUrl?: string;
  imageUrl?: string;
  lyrics?: string;
  lyricsTimeline?: LyricLine[];
  lyricsTimelineStatus?: string;
  lyricsTimelineTaskId?: string;
  provider?: string;
  providerModel?: string;
  sourceOperation?: string;
  tags?: string;
  title?: string;
  videoUrl?: string;
}

const MUSIC_CONTAINERS = ["audio", "audios", "tracks", "items", "data", "result", "output", "outputs"];
const MAX_MUSIC_DEPTH = 5;

function firstObjectElement(value: unknown): JsonObject | undefined {
  return Array.isArray(value) ? firstObject(...(value as unknown[])) : undefined;
}

/** The first track object of a music answer, looked for at most five levels deep. */
export function findMusicItem(value: unknown, depth = 0): JsonObject | undefined {
  const object = objectOf(value);
  if (depth > MAX_MUSIC_DEPTH || object === undefined) return undefined;
  const music = firstObjectElement(object.music);
  if (music !== undefined) return music;
  for (const name of MUSIC_CONTAINERS) {
    const member = object[name];
    const found = firstObjectElement(member) ?? findMusicItem(member, depth + 1);
    if (found !== undefined) return found;
  }
  return undefined;
}

const TIMELINE_MEMBERS = ["lyricsTimeline", "alignedLyrics", "aligned_lyrics"];

export function audioMetadataOf(sources: AudioMetadataSources): AudioMetadata {
  const m = objectOf(sources.metadata);
  const asset = objectOf(m?.asset);
  const task = objectOf(m?.task);
  const taskResult = objectOf(task?.resultPayload);
  const payloadIn = objectOf(sources.resultPayload);
  const meta =
    firstObject(
      asset?.metadata,
      sources.metadata,
      payloadIn?.metadata,
      taskResult?.metadata,
      objectOf(payloadIn?.data)?.metadata,
      objectOf(taskResult?.data)?.metadata,
    ) ?? {};
  const payload = firstObject(sources.resultPayload, taskResult, m?.resultPayload) ?? {};
  const d1 = objectOf(payload.data) ?? {};
  const d2 = objectOf(d1.data) ?? {};
  const res = firstObject(sources.result, task?.result, payload.result, d1.result, d2.result) ?? {};
  const item =
    findMusicItem(sources.result) ??
    findMusicItem(payload) ??
    findMusicItem(d1) ??
    findMusicItem(d2) ??
    findMusicItem(res) ??
    {};

  const lyrics = firstTrimmed(meta.lyrics, item.lyrics, res.lyrics, d1.lyrics, d2.lyrics, payload.lyrics);
  let timeline: LyricLine[] = [];
  for (const source of [meta, res, d1, d2, payload]) {
    for (const name of TIMELINE_MEMBERS) {
      if (timeline.length === 0) timeline = parseLyricLines(source[name]);
    }
  }
  const plain = timeline.length === 0 ? parseLrcLyrics(lyrics) : [];
  const lines = timeline.length > 0 ? timeline : plain;
  const status =
    firstTrimmed(meta.lyricsTimelineStatus, meta.lyrics_timeline_status) ??
    (lines.length > 0 ? "available" : lyrics !== undefined ? "plain" : undefined);

  const answer: AudioMetadata = {
    audioId: firstTrimmed(meta.audioId, meta.audio_id, item.audio_id, item.audioId),
    audioIndex: firstNumber(meta.audioIndex, meta.audio_index, item.audio_index, item.audioIndex),
    contentType: firstTrimmed(meta.contentType, meta.content_type, payload.contentType),
    duration: firstNumber(meta.duration, item.duration, res.duration, d1.duration, payload.duration),
    imageLargeUrl: firstTrimmed(meta.imageLargeUrl, meta.image_large_url, item.image_large_url, item.imageLargeUrl),
    imageUrl: firstTrimmed(meta.imageUrl, meta.image_url, item.image_url, item.imageUrl),
    lyrics,
    lyricsTimeline: lines.length > 0 ? lines : undefined,
    lyricsTimelineStatus: status,
    lyricsTimelineTaskId: firstTrimmed(meta.lyricsTimelineTaskId, meta.lyrics_timeline_task_id),
    provider: firstTrimmed(meta.provider, payload.transitPlatform),
    providerModel: firstTrimmed(meta.providerModel, meta.provider_model, payload.modelName),
    sourceOperation: firstTrimmed(meta.sourceOperation, meta.source_operation),
    tags: firstTrimmed(meta.tags, item.tags, res.tags, d1.tags),
    title: firstTrimmed(meta.title, item.title, res.title, d1.title),
    videoUrl: firstTrimmed(meta.videoUrl, meta.video_url, item.video_url, item.videoUrl),
  };
  const present: AudioMetadata = {};
  for (const [name, value] of Object.entries(answer) as [keyof AudioMetadata, unknown][]) {
    if (value !== undefined && value !== "") (present as Record<string, unknown>)[name] = value;
  }
  return present;
}

export function lyricsOf(metadata: unknown): string | undefined {
  const m = objectOf(metadata) ?? {};
  return firstTrimmed(m.lyrics, m.audioLyrics) ?? audioMetadataOf({ metadata }).lyrics;
}

export function mediaDurationOf(metadata: unknown): number | undefined {
  const m = objectOf(metadata) ?? {};
  return firstNumber(m.duration, m.durationSeconds, m.audioDurationSeconds);
}

export function alignedLyricsOf(metadata: unknown): LyricLine[] {
  const m = objectOf(metadata) ?? {};
  for (const value of [m.lyricsTimeline, m.alignedLyrics, m.aligned_lyrics]) {
    const lines = parseLyricLines(value);
    if (lines.length > 0) return lines;
  }
  const fromAudio = audioMetadataOf({ metadata }).lyricsTimeline ?? [];
  return fromAudio.length > 0 ? fromAudio : parseLrcLyrics(lyricsOf(metadata));
}
