// Files dragged in from the desktop onto a track. Each file is stored in the
// active workflow first (copied from its path, which the window hands over);
// the clips then follow one another from the drop time, each as long as its
// media.

import { ensureFfmpegReady } from "../../ffmpeg";
import { translate } from "../../i18n";
import { notifyProjectOutputWritten } from "../../model";
import {
  draggedMediaFiles,
  ensureWorkflowUnchanged,
  importDroppedFiles,
  isFileDrag,
  mediaKindOfDrag,
  requireActiveWorkflowPath,
  type DraggedMediaFile,
} from "../../outputs";
import { setStatusLine, statusText } from "../../shell";
import { findTimelineClip } from "../model";
import { useTimelineStore } from "../timelineStore";
import { TRACK_MEDIA_KINDS, probeClipDuration } from "./drops";
import { dropTrackId, useTimelineCopyStore } from "./payloadDrop";

/** Whether a hovering drag brings a desktop file that a track takes; only the types can be read before the drop. */
export function carriesTrackMedia(transfer: DataTransfer | null): boolean {
  return transfer !== null && isFileDrag(transfer) && mediaKindOfDrag(transfer, TRACK_MEDIA_KINDS) !== undefined;
}

/** The dropped files that tracks take. Read them during the drop event: the transfer is emptied when it returns. */
export function trackMediaFiles(transfer: DataTransfer | null): DraggedMediaFile[] {
  return transfer !== null && isFileDrag(transfer) ? draggedMediaFiles(transfer, TRACK_MEDIA_KINDS) : [];
}

function reportImportFailure(error: unknown): void {
  const action = statusText("timeline.actions.importMedia");
  console.error(`[Timeline] ${translate(action.key)} failed`, error);
  setStatusLine(statusText("timeline.errors.actionFailed", { action }));
}

/**
 * Stores the files and adds their clips. The first file's kind picks the
 * track, as for any drop; a file of another kind goes on the track that takes
 * it, so that sound never lands on a picture track.
 */
export async function dropFilesOnTrack(
  dropped: readonly DraggedMediaFile[],
  pointedTrackId: string | null,
  startSeconds: number,
  snap: (seconds: number) => number,
): Promise<void> {
  const [first] = dropped;
  if (first === undefined || dropTrackId(useTimelineStore.getState().timeline, pointedTrackId, first.kind) === null) return;
  if (dropped.some(({ file }) => !file.type.startsWith("image/")) && !(await ensureFfmpegReady())) return;
  useTimelineCopyStore.setState((state) => ({ copying: state.copying + dropped.length }));
  try {
    // The workflow the drop was made in: its timeline alone may take the clips.
    const workflowPath = await requireActiveWorkflowPath();
    const imported = await importDroppedFiles(
      dropped.map(({ file }) => file),
      TRACK_MEDIA_KINDS,
      ({ file }) => notifyProjectOutputWritten(file.path),
    );
    // Where the next clip of each track begins: right after the one added before it.
    const nextStart = new Map<string, number>();
    for (const { kind, file } of imported) {
      const durationSeconds = await probeClipDuration(file.path, kind);
      // A tab switched during the probe put another workflow's timeline in the store.
      ensureWorkflowUnchanged(workflowPath);
      const store = useTimelineStore.getState();
      const trackId = dropTrackId(store.timeline, pointedTrackId, kind);
      if (trackId === null) continue;
      const clipId = store.addClip({
        asset: { kind, name: file.name, projectPath: file.path },
        durationSeconds,
        kind,
        name: file.name,
        source: { durationSeconds, type: "local" },
        startSeconds: snap(nextStart.get(trackId) ?? startSeconds),
        trackId,
      });
      const added = clipId === null ? undefined : findTimelineClip(useTimelineStore.getState().timeline, clipId);
      if (added !== undefined) nextStart.set(trackId, added.clip.startSeconds + added.clip.durationSeconds);
    }
  } catch (error) {
    reportImportFailure(error);
  } finally {
    useTimelineCopyStore.setState((state) => ({ copying: state.copying - dropped.length }));
  }
}
