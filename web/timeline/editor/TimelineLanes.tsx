// The lanes below the timeline header: toolbar, ruler, director lane and
// tracks on one zoomable axis. The gestures on them live in their own hooks;
// this puts the pieces together and routes drops.

import { useMemo, useRef, useState, type DragEvent } from "react";

import { readGraphDragPayload, readTimelineDragPayload, timelineDropEffect } from "../../model";
import { useSettingsTranslation } from "../../i18n";
import { useTimelineMedia } from "../media";
import { useTimelineStore } from "../timelineStore";
import { mediaWindow } from "./axis";
import type { ClipHandlers } from "./ClipView";
import { DirectorLane, type LaneToggles } from "./DirectorLane";
import { directorClipFromTemplate } from "./drops";
import { dropFilesOnTrack, trackMediaFiles } from "./fileDrop";
import { PanBar } from "./PanBar";
import { dropPayloadOnTrack, useTimelineCopyStore } from "./payloadDrop";
import { snapPoints, snapTime } from "./snap";
import { TimelineClipMenu, type ClipMenuPlace } from "./TimelineClipMenu";
import { Playhead, TimelineRuler, usePlayheadPress } from "./TimelineRuler";
import { TimelineToolbar } from "./TimelineToolbar";
import { TrackHead } from "./TrackHead";
import { TrackLane } from "./TrackLane";
import { useAxis } from "./useAxis";
import { useClipGestures } from "./useClipGestures";
import { useLaneView } from "./useLaneView";
import { useMarquee } from "./useMarquee";
import { useTimelineKeyboard } from "./useTimelineKeyboard";
import { useWireDrops } from "./wireDrop";

const OPEN = { min: 0, max: Number.POSITIVE_INFINITY };

/** Follows the whole timeline for its media outside the lanes, which then redraw only for what they show. */
function TimelineMediaSync({ axisWidthPx }: { axisWidthPx: number }): null {
  useTimelineMedia(axisWidthPx);
  return null;
}

/** The latest render's value, for handlers that must keep their identity across renders. */
function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

export function TimelineLanes() {
  const { t } = useSettingsTranslation();
  const tracks = useTimelineStore((state) => state.timeline.tracks);
  const empty = useTimelineStore((state) => state.timeline.directorClips.length === 0 && state.timeline.tracks.every((track) => track.clips.length === 0));
  const selectedIds = useTimelineStore((state) => state.selectedClipIds);
  const addDirectorClip = useTimelineStore((state) => state.addDirectorClip);
  const copying = useTimelineCopyStore((state) => state.copying);
  const [menu, setMenu] = useState<ClipMenuPlace | null>(null);
  const [lanes, setLanes] = useState<LaneToggles>({
    visual: { enabled: true, locked: false },
    audio: { enabled: true, locked: false },
    text: { enabled: true, locked: false },
  });
  const grid = useRef<HTMLDivElement>(null);
  const tracksRef = useRef<HTMLDivElement>(null);
  const { view, setView, width, fps, total, maximum, zoomBy } = useLaneView(grid);
  const axis = useAxis(grid, tracksRef, view, fps, total);
  const selected = useMemo(() => new Set(selectedIds), [selectedIds]);
  const near = mediaWindow(width, view, total);
  const media = useMemo(() => ({ from: near.from, to: near.to }), [near.from, near.to]);
  useTimelineKeyboard();

  const pointsExcluding = (ids: ReadonlySet<string>) => snapPoints(useTimelineStore.getState().timeline, axis.tickSeconds(), ids);
  const snapDropTime = (seconds: number) => snapTime(seconds, pointsExcluding(new Set()), axis.radius(), OPEN);
  useWireDrops(axis, snapDropTime);
  const gestures = useClipGestures(axis, tracksRef, fps, pointsExcluding);
  const { marquee, onLaneDown } = useMarquee(tracksRef);
  const onPlayheadPress = usePlayheadPress(axis, pointsExcluding);

  const onTrackDrop = (event: DragEvent<HTMLDivElement>, trackId: string) => {
    const payload = readTimelineDragPayload(event.dataTransfer);
    const files = payload === null ? trackMediaFiles(event.dataTransfer) : [];
    if (payload === null && files.length === 0) return;
    event.preventDefault();
    const time = snapDropTime(axis.secondsAt(event.clientX));
    void (payload !== null ? dropPayloadOnTrack(payload, trackId, time) : dropFilesOnTrack(files, trackId, time, snapDropTime));
  };

  const onDirectorDragOver = (event: DragEvent<HTMLDivElement>) => {
    if (directorClipFromTemplate(readGraphDragPayload(event.dataTransfer), 0, t) === null) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = timelineDropEffect(event.dataTransfer);
  };

  const onDirectorDrop = (event: DragEvent<HTMLDivElement>) => {
    const shot = directorClipFromTemplate(readGraphDragPayload(event.dataTransfer), snapDropTime(axis.secondsAt(event.clientX)), t);
    if (shot === null) return;
    event.preventDefault();
    addDirectorClip(shot);
  };

  const onMenu = (event: React.MouseEvent, clipId: string) => {
    event.preventDefault();
    const state = useTimelineStore.getState();
    if (!state.selectedClipIds.includes(clipId)) state.selectClip(clipId);
    setMenu({ clipId, x: event.clientX, y: event.clientY });
  };

  // Clips and tracks get handlers that never change, calling this render's.
  const latest = useLatest({ ...gestures, onMenu, onTrackDrop });
  const clipHandlers = useMemo<ClipHandlers>(
    () => ({
      onBodyDown: (event, clipId) => latest.current.onClipDown(event, clipId),
      onTrimDown: (event, clipId, edge) => latest.current.onTrimDown(event, clipId, edge),
      onVolumeDown: (event, clipId) => latest.current.onVolumeDown(event, clipId),
      onMenu: (event, clipId) => latest.current.onMenu(event, clipId),
    }),
    [latest],
  );
  const trackDrop = useMemo(() => (event: DragEvent<HTMLDivElement>, trackId: string) => latest.current.onTrackDrop(event, trackId), [latest]);

  const content = { width: `${view.zoom * 100}%`, transform: `translateX(${view.panX}px)` };
  const newTrackMarker = <div className={`timeline-new-track ${gestures.newTrackRow ?? ""}`}>{t("timeline.track.newTrack")}</div>;

  return (
    <div className="timeline-body">
      <TimelineMediaSync axisWidthPx={width * view.zoom} />
      <TimelineToolbar zoom={view.zoom} maximum={maximum} onZoom={zoomBy} />
      <div className="timeline-rows">
        <div className="timeline-heads">
          <div className="timeline-ruler-head" />
          <DirectorLane.Head lanes={lanes} onChange={setLanes} />
          {tracks.map((track) => (
            <TrackHead key={track.id} track={track} />
          ))}
        </div>
        <div className="timeline-grid" ref={grid}>
          <div className="timeline-content" style={content}>
            <TimelineRuler view={view} width={width} fps={fps} total={total} onPress={onPlayheadPress} />
            <DirectorLane total={total} fps={fps} onDragOver={onDirectorDragOver} onDrop={onDirectorDrop} axis={axis} pointsExcluding={pointsExcluding} />
            <div className="timeline-tracks" ref={tracksRef} onPointerDown={onLaneDown}>
              {gestures.newTrackRow === "top" ? newTrackMarker : null}
              {tracks.map((track) => (
                <TrackLane
                  key={track.id}
                  track={track}
                  total={total}
                  fps={fps}
                  selected={selected}
                  draggingId={gestures.draggingId}
                  media={media}
                  handlers={clipHandlers}
                  onDrop={trackDrop}
                />
              ))}
              {gestures.newTrackRow === "bottom" ? newTrackMarker : null}
              {marquee ? <div className="timeline-marquee" style={{ left: marquee.left, top: marquee.top, width: marquee.width, height: marquee.height }} /> : null}
              {empty ? <p className="timeline-empty-hint">{t("timeline.emptyHint")}</p> : null}
            </div>
            <Playhead fps={fps} total={total} onPress={onPlayheadPress} />
          </div>
        </div>
      </div>
      {view.zoom > 1 ? <PanBar view={view} width={width} onView={setView} /> : null}
      {copying > 0 ? (
        <div className="timeline-copy-overlay" role="status">
          <span>{t("taskStatus.remote.mediaPreparing")}</span>
          <span>{t("projects.states.copyingFiles", { count: copying })}</span>
        </div>
      ) : null}
      {menu ? <TimelineClipMenu place={menu} onClose={() => setMenu(null)} /> : null}
    </div>
  );
}
