// One clip on a track: its box on the axis, trim handles, media, name and
// volume line. The press handlers come from the lanes and never change.

import { memo, type MouseEvent, type PointerEvent as ReactPointerEvent } from "react";

import { clipDurationFrames, clipStartFrame, type TimelineClip } from "../model";
import { ClipMedia } from "../media";
import { framePercent } from "./axis";

/** What a press on a clip does; one stable object for the editor's lifetime, so clips redraw only when they change. */
export interface ClipHandlers {
  onBodyDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string): void;
  onTrimDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string, edge: "start" | "end"): void;
  onVolumeDown(event: ReactPointerEvent<HTMLDivElement>, clipId: string): void;
  onMenu(event: MouseEvent, clipId: string): void;
}

export interface ClipViewProps {
  clip: TimelineClip;
  total: number;
  fps: number;
  selected: boolean;
  /** The clip follows the pointer: it gets a layer of its own, so its moves do not repaint the clips under its path. */
  dragging: boolean;
  /** Near enough to the view to draw its pictures and waveform. */
  withMedia: boolean;
  handlers: ClipHandlers;
}

export const ClipView = memo(function ClipView({ clip, total, fps, selected, dragging, withMedia, handlers }: ClipViewProps) {
  const start = clipStartFrame(clip, fps);
  const left = framePercent(start, total);
  const width = framePercent(start + clipDurationFrames(clip, fps), total) - left;
  const volume = clip.volume ?? 1;
  const classes = ["timeline-clip", `clip-${clip.kind}`];
  if (selected) classes.push("selected");
  if (dragging) classes.push("clip-dragging");
  return (
    <div
      className={classes.join(" ")}
      data-clip-id={clip.id}
      style={{ left: `${left}%`, width: `${width}%` }}
      title={clip.name}
      onPointerDown={(event) => handlers.onBodyDown(event, clip.id)}
      onContextMenu={(event) => handlers.onMenu(event, clip.id)}
    >
      <div className="clip-handle clip-handle-start" onPointerDown={(event) => handlers.onTrimDown(event, clip.id, "start")} />
      {withMedia ? <ClipMedia clip={clip} widthPercent={width} fps={fps} /> : null}
      <span className="clip-name">{clip.name}</span>
      {clip.groupId !== undefined ? <span className="clip-group-mark" aria-hidden="true" /> : null}
      {clip.kind === "audio" || clip.kind === "video" ? (
        <div className="clip-volume-area" onPointerDown={(event) => handlers.onVolumeDown(event, clip.id)}>
          <div className="clip-volume-line" style={{ top: `${(1 - volume) * 100}%` }} />
        </div>
      ) : null}
      <div className="clip-handle clip-handle-end" onPointerDown={(event) => handlers.onTrimDown(event, clip.id, "end")} />
    </div>
  );
});
