// A payload from the Outputs or Files panel dropped on a track: the media is
// copied into the active workflow first, then added as one clip.

import { create } from "zustand";

import { importWorkflowMedia, type MediaKind } from "../../bridge";
import { ensureFfmpegReady } from "../../ffmpeg";
import type { TimelineDragPayload } from "../../model";
import { copyAssetIntoWorkflow, ensureWorkflowUnchanged, requireActiveWorkflowPath } from "../../outputs";
import { timelineOutputs } from "../ports";
import { postStatusMessage } from "../../shell";
import type { Timeline } from "../model";
import { useTimelineStore } from "../timelineStore";
import { clipFromDrop } from "./drops";
import { trackTakes } from "./gestures";

interface CopyingState {
  /** Items being copied into the workflow; 0 when none. */
  copying: number;
}

export const useTimelineCopyStore = create<CopyingState>()(() => ({ copying: 0 }));

/** The pointed track when it is unlocked and takes the kind, else the first that does; null when none. */
export function dropTrackId(timeline: Timeline, pointedTrackId: string | null, kind: MediaKind): string | null {
  const usable = timeline.tracks.filter((track) => !track.locked && trackTakes(track, kind));
  return (usable.find((track) => track.id === pointedTrackId) ?? usable[0])?.id ?? null;
}

/** The track kind a payload needs; null for an unknown output or one without track media. */
export function payloadKind(payload: TimelineDragPayload): MediaKind | null {
  if (payload.kind === "project-item") return payload.mediaKind;
  const output = timelineOutputs().find(payload.outputId);
  return output === undefined || output.kind === "text" ? null : output.kind;
}

export interface PayloadDropOptions {
  /** False for wire drops, which add the output without asking for FFmpeg first. */
  checkFfmpeg?: boolean;
}

export async function dropPayloadOnTrack(
  payload: TimelineDragPayload,
  pointedTrackId: string | null,
  startSeconds: number,
  { checkFfmpeg = true }: PayloadDropOptions = {},
): Promise<void> {
  const kind = payloadKind(payload);
  if (kind === null) return;
  const trackId = dropTrackId(useTimelineStore.getState().timeline, pointedTrackId, kind);
  if (trackId === null) return;
  if (checkFfmpeg && (kind === "video" || kind === "audio") && !(await ensureFfmpegReady())) return;
  useTimelineCopyStore.setState((state) => ({ copying: state.copying + 1 }));
  try {
    const path = await requireActiveWorkflowPath();
    let clip;
    if (payload.kind === "project-item") {
      const imported = await importWorkflowMedia(path, payload.name, payload.path);
      ensureWorkflowUnchanged(path);
      clip = clipFromDrop({ ...payload, path: imported }, []);
    } else {
      const output = timelineOutputs().find(payload.outputId);
      if (output === undefined) return;
      const copy = await copyAssetIntoWorkflow(output, path);
      ensureWorkflowUnchanged(path);
      timelineOutputs().add(copy);
      clip = clipFromDrop({ kind: "output", outputId: copy.id }, [copy]);
    }
    if (clip !== null) useTimelineStore.getState().addClip({ ...clip, startSeconds, trackId });
  } catch (error) {
    // An error object reads "Error: " and its message, as everywhere in the status bar.
    postStatusMessage(String(error));
  } finally {
    useTimelineCopyStore.setState((state) => ({ copying: state.copying - 1 }));
  }
}
