// One track's row of clips; a move on another track leaves it alone.

import { memo, type DragEvent } from "react";

import { hasTimelineDrag } from "../../model";
import { clipDurationFrames, clipStartFrame, type TimelineTrack } from "../model";
import { ClipView, type ClipHandlers } from "./ClipView";
import { carriesTrackMedia } from "./fileDrop";
import { TRACK_HEIGHT } from "./pointer";

export interface TrackLaneProps {
  track: TimelineTrack;
  total: number;
  fps: number;
  selected: ReadonlySet<string>;
  draggingId: string | null;
  /** The frames whose clips draw their media. */
  media: { from: number; to: number };
  handlers: ClipHandlers;
  onDrop(event: DragEvent<HTMLDivElement>, trackId: string): void;
}

// A locked track takes a drop too: the drop goes to the first track that may take it.
function onTrackDragOver(event: DragEvent<HTMLDivElement>): void {
  if (!(hasTimelineDrag(event.dataTransfer) || carriesTrackMedia(event.dataTransfer))) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
}

export const TrackLane = memo(function TrackLane({ track, total, fps, selected, draggingId, media, handlers, onDrop }: TrackLaneProps) {
  const classes = ["timeline-track", `track-${track.kind}`];
  if (track.locked) classes.push("locked");
  if (track.hidden || track.muted) classes.push("dimmed");
  return (
    <div
      className={classes.join(" ")}
      data-track-id={track.id}
      style={{ height: TRACK_HEIGHT }}
      onDragOver={onTrackDragOver}
      onDrop={(event) => onDrop(event, track.id)}
    >
      {track.clips.map((clip) => (
        <ClipView
          key={clip.id}
          clip={clip}
          total={total}
          fps={fps}
          selected={selected.has(clip.id)}
          dragging={clip.id === draggingId}
          withMedia={clipStartFrame(clip, fps) <= media.to && clipStartFrame(clip, fps) + clipDurationFrames(clip, fps) >= media.from}
          handlers={handlers}
        />
      ))}
    </div>
  );
});
