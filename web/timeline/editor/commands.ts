// The playhead and selection commands of the toolbar, the keys and the
// context menu; each is one undo step.

import { findTimelineClip, normalizeFps, secondsToFrames, type Timeline } from "../model";
import { useTimelineStore } from "../timelineStore";
import { deleteAfterPatch, deleteBeforePatch, playheadTargets } from "./playheadCommands";

export function playheadFrameOf(timeline: Timeline): number {
  return timeline.playheadFrame ?? secondsToFrames(timeline.playheadSeconds, normalizeFps(timeline.fps));
}

const playheadFrame = (): number => playheadFrameOf(useTimelineStore.getState().timeline);

export function splitAtPlayhead(): void {
  const store = useTimelineStore.getState();
  const targets = playheadTargets(store.timeline, store.selectedClipIds, playheadFrame());
  if (targets.length > 0) store.splitClips(targets, store.timeline.playheadSeconds);
}

function cutAtPlayhead(patchOf: typeof deleteBeforePatch): void {
  const store = useTimelineStore.getState();
  const frame = playheadFrame();
  const fps = normalizeFps(store.timeline.fps);
  const targets = playheadTargets(store.timeline, store.selectedClipIds, frame);
  if (targets.length === 0) return;
  const snapshot = store.captureHistorySnapshot();
  for (const id of targets) {
    const found = findTimelineClip(useTimelineStore.getState().timeline, id);
    if (found) store.updateClip(id, patchOf(found.clip, frame, fps), { recordHistory: false });
  }
  store.commitHistorySnapshot(snapshot);
}

export const deleteBeforePlayhead = (): void => cutAtPlayhead(deleteBeforePatch);
export const deleteAfterPlayhead = (): void => cutAtPlayhead(deleteAfterPatch);

export function selectAllClips(): void {
  const { timeline, selectClips } = useTimelineStore.getState();
  selectClips(timeline.tracks.filter((track) => !track.locked).flatMap((track) => track.clips.map((clip) => clip.id)));
}

/** Group or Ungroup as the button offers it for the selection; null when it is disabled. */
export function groupActionFor(selectedIds: readonly string[]): "group" | "ungroup" | null {
  const { timeline } = useTimelineStore.getState();
  const clips = selectedIds.flatMap((id) => findTimelineClip(timeline, id)?.clip ?? []);
  if (clips.length < 2) return null;
  const group = clips[0]!.groupId;
  return group !== undefined && clips.every((clip) => clip.groupId === group) ? "ungroup" : "group";
}

/** Runs the Group or Ungroup that was offered, on the selection as it is when it runs. */
export function runGroupAction(action: "group" | "ungroup"): void {
  const store = useTimelineStore.getState();
  if (action === "ungroup") store.ungroupClips(store.selectedClipIds);
  else store.groupClips(store.selectedClipIds);
}
