// One clip on a track: its box on the axis, trim handles, media, name and
// volume line. The press handlers come from the lanes and never change.

import { memo, useRef, type MouseEvent, type PointerEvent as ReactPointerEvent } from "react";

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

/**
 * The box of a clip as percentages of the axis. A dragged clip stays laid out
 * where the drag picked it up and follows by a shift (a percentage of its own
 * width), so each step only moves its layer; the drop lays it out anew.
 */
function useClipBox(clip: TimelineClip, total: number, fps: number, dragging: boolean): { left: number; width: number; shift: number } {
  const start = clipStartFrame(clip, fps);
  const left = framePercent(start, total);
  const width = framePercent(start + clipDurationFrames(clip, fps), total) - left;
  const pickedUp = useRef<number | null>(null);
  if (!dragging) pickedUp.current = null;
  else if (pickedUp.current === null) pickedUp.current = left;
  if (pickedUp.current === null || width <= 0) return { left, width, shift: 0 };
  return { left: pickedUp.current, width, shift: ((left - pickedUp.current) / width) * 100 };
}

export const ClipView = memo(function ClipView({ clip, total, fps, selected, dragging, withMedia, handlers }: ClipViewProps) {
  const { left, width, shift } = useClipBox(clip, total, fps, dragging);
  const volume = clip.volume ?? 1;
  const classes = ["timeline-clip", `clip-${clip.kind}`];
  if (selected) classes.push("selected");
  if (dragging) classes.push("clip-dragging");
  return (
    <div
      className={classes.join(" ")}
      data-clip-id={clip.id}
      style={{ left: `${left}%`, width: `${width}%`, transform: shift === 0 ? undefined : `translateX(${shift}%)` }}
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
