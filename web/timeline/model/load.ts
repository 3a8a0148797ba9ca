// Loading a stored timeline: whatever a document or session held becomes a
// timeline the editor can work on, and the sample content of early builds
// (placeholders without media) is left behind.

import { createTimeline, type DirectorClip, type Timeline, type TimelineClip, type TimelineClipAsset, type TimelineTrack } from "./timeline";
import { normalizeTimeline } from "./normalize";
import { renumberTracks } from "./tracks";

const SAMPLE_NAME = "Cyberpunk opener";
const SAMPLE_CLIPS: ReadonlySet<string> = new Set(["clip-city-still", "clip-motion-pass", "clip-title-plate", "clip-ambient-pulse"]);
const SAMPLE_DIRECTOR_CLIPS: ReadonlySet<string> = new Set([
  "director-shot-city-still",
  "director-shot-title",
  "director-shot-motion",
]);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const filled = (value: unknown): boolean => typeof value === "string" && value !== "";

export function hasMedia(asset: TimelineClipAsset | undefined): boolean {
  return isRecord(asset) && (filled(asset.path) || filled(asset.projectPath) || filled(asset.url) || filled(asset.outputId));
}

const recordsOf = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);

/** Each holder with its `key` list kept to records; the same list when nothing had to go. */
function listsOf(holders: Record<string, unknown>[], key: string): Record<string, unknown>[] {
  const next = holders.map((holder) => {
    const items = holder[key];
    return Array.isArray(items) && items.every(isRecord) ? holder : { ...holder, [key]: recordsOf(items) };
  });
  return next.every((holder, index) => holder === holders[index]) ? holders : next;
}

/** Only the shapes the model relies on: lists where lists belong, texts where texts belong. */
function sanitize(stored: Record<string, unknown>): Timeline {
  const fresh = createTimeline();
  const storedTracks = recordsOf(stored.tracks);
  const storedDirectors = recordsOf(stored.directorClips);
  const tracks = listsOf(storedTracks, "clips");
  const directorClips = listsOf(storedDirectors, "sources");
  const members: Record<string, unknown> = {
    id: typeof stored.id === "string" ? stored.id : fresh.id,
    name: typeof stored.name === "string" ? stored.name : "",
    aspectRatio: filled(stored.aspectRatio) ? stored.aspectRatio : fresh.aspectRatio,
    resolution: filled(stored.resolution) ? stored.resolution : fresh.resolution,
    tracks: tracks === storedTracks && storedTracks.length === (stored.tracks as unknown[]).length ? stored.tracks : tracks,
    directorClips:
      directorClips === storedDirectors && Array.isArray(stored.directorClips) && storedDirectors.length === stored.directorClips.length
        ? stored.directorClips
        : directorClips,
  };
  const same = Object.entries(members).every(([key, value]) => stored[key] === value);
  return (same ? stored : { ...stored, ...members }) as unknown as Timeline;
}

function withoutSamples(timeline: Timeline): Timeline {
  const isSampleClip = (clip: TimelineClip) => SAMPLE_CLIPS.has(clip.id) && !hasMedia(clip.asset);
  const isSampleDirector = (director: DirectorClip) =>
    SAMPLE_DIRECTOR_CLIPS.has(director.id) &&
    !isRecord(director.generator) &&
    !director.sources.some((source) => hasMedia(source.asset));
  const stripped = timeline.tracks.map((track) =>
    track.clips.some(isSampleClip) ? { ...track, clips: track.clips.filter((clip) => !isSampleClip(clip)) } : track,
  );
  const tracks = stripped.filter((track) => track.kind !== "text" || track.clips.length > 0);
  const directorClips = timeline.directorClips.filter((director) => !isSampleDirector(director));
  const name = timeline.name === SAMPLE_NAME ? "" : timeline.name;
  const unchanged =
    name === timeline.name &&
    tracks.length === timeline.tracks.length &&
    tracks.every((track, index) => track === timeline.tracks[index]) &&
    directorClips.length === timeline.directorClips.length;
  return unchanged ? timeline : { ...timeline, name, tracks, directorClips };
}

/** A stored timeline (or nothing, or something damaged) as the store holds it. */
export function loadStoredTimeline(stored: unknown, now: Date = new Date()): Timeline {
  if (!isRecord(stored) || !Array.isArray(stored.tracks)) return createTimeline(now);
  return normalizeTimeline(renumberTracks(withoutSamples(sanitize(stored))));
}
