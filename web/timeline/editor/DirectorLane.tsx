// The director lane "AI": shot placeholders tied to node templates, with
// their source chips. Shots move and trim on the axis; chips within the shot.

import { Lock, LockOpen } from "lucide-react";
import type { DragEvent, PointerEvent as ReactPointerEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { secondsToFrames, type DirectorClip, type DirectorClipSource } from "../model";
import { useTimelineStore } from "../timelineStore";
import { framePercent } from "./axis";
import { chipAfter, chipBounds, chipEdgePx, numberedShots, shotAfter, type ChipGesture } from "./director";
import { snapClipStart, snapTime } from "./snap";
import { followPointer, type Axis } from "./pointer";
import { clearOtherSelections } from "./useTimelineKeyboard";

type Lane = "visual" | "audio" | "text";
export type LaneToggles = Record<Lane, { enabled: boolean; locked: boolean }>;
const LANES: Lane[] = ["visual", "audio", "text"];

interface DirectorLaneProps {
  total: number;
  fps: number;
  axis: Axis;
  pointsExcluding(ids: ReadonlySet<string>): number[];
  onDragOver(event: DragEvent<HTMLDivElement>): void;
  onDrop(event: DragEvent<HTMLDivElement>): void;
}

export function DirectorLane({ total, fps, axis, pointsExcluding, onDragOver, onDrop }: DirectorLaneProps) {
  const { t } = useSettingsTranslation();
  const shots = useTimelineStore((state) => state.timeline.directorClips);
  const selected = useTimelineStore((state) => state.selectedClipIds);

  const onShotDown = (event: ReactPointerEvent, shot: DirectorClip, gesture: ChipGesture) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    const state = useTimelineStore.getState();
    state.selectClip(shot.id);
    clearOtherSelections();
    const snapshot = state.captureHistorySnapshot();
    const grab = axis.secondsAt(event.clientX) - shot.startSeconds;
    const excluded = new Set([shot.id]);
    followPointer(
      (move) => {
        const current = useTimelineStore.getState().timeline.directorClips.find((clip) => clip.id === shot.id);
        if (!current) return;
        const pointer = axis.secondsAt(move.clientX);
        const time =
          gesture === "move"
            ? snapClipStart(pointer - grab, current.durationSeconds, pointsExcluding(excluded), axis.radius())
            : snapTime(pointer, pointsExcluding(excluded), axis.radius(), { min: 0, max: Number.POSITIVE_INFINITY });
        const next = shotAfter(gesture, current, time);
        useTimelineStore.getState().updateDirectorClip(shot.id, next, { recordHistory: false });
      },
      () => useTimelineStore.getState().commitHistorySnapshot(snapshot),
    );
  };

  const onChipDown = (event: ReactPointerEvent<HTMLDivElement>, shot: DirectorClip, source: DirectorClipSource) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    const box = event.currentTarget.getBoundingClientRect();
    const edge = chipEdgePx(box.width);
    const gesture: ChipGesture = event.clientX - box.left <= edge ? "start" : box.right - event.clientX <= edge ? "end" : "move";
    const snapshot = useTimelineStore.getState().captureHistorySnapshot();
    const origin = { startSeconds: source.startSeconds, durationSeconds: source.durationSeconds };
    const startX = event.clientX;
    const secondsPerPixel = 1 / Math.max(0.001, axis.pixelsPerFrame() * fps);
    followPointer(
      (move) => {
        const delta = (move.clientX - startX) * secondsPerPixel;
        const next = chipAfter(gesture, origin, delta, shot.durationSeconds);
        useTimelineStore.getState().updateDirectorSource(shot.id, source.id, next, { recordHistory: false });
      },
      () => useTimelineStore.getState().commitHistorySnapshot(snapshot),
    );
  };

  return (
    <div className="timeline-director-lane" onDragOver={onDragOver} onDrop={onDrop}>
      {numberedShots(shots).map(({ shot, number }) => {
        const start = secondsToFrames(shot.startSeconds, fps);
        const left = framePercent(start, total);
        const width = framePercent(start + secondsToFrames(shot.durationSeconds, fps), total) - left;
        const title = shot.generator ? `AI ${number}` : t("timeline.director.shot", { number });
        const kind = shot.generator?.outputKind;
        const description = shot.generator
          ? `${kind ? t(`nodeLibrary.outputKinds.${kind}`) : ""} / ${shot.model || t("timeline.director.modelUnset")}`
          : `${shot.model ?? ""} / ${t("timeline.director.sourceCount", { count: shot.sources.length })}`;
        return (
          <div
            key={shot.id}
            className={selected.includes(shot.id) ? "director-shot selected" : "director-shot"}
            data-shot-id={shot.id}
            style={{ left: `${left}%`, width: `${width}%` }}
          >
            <div className="clip-handle clip-handle-start" onPointerDown={(event) => onShotDown(event, shot, "start")} />
            <div className="director-shot-title" onPointerDown={(event) => onShotDown(event, shot, "move")}>
              <strong>{title}</strong>
              <span className="director-shot-description">{description}</span>
            </div>
            <div className="director-shot-sources">
              {shot.sources.map((source) => {
                const bounds = chipBounds(source, shot.durationSeconds);
                return (
                  <div
                    key={source.id}
                    className="director-source-chip"
                    data-source-id={source.id}
                    title={source.name}
                    style={{ left: `${bounds.left}%`, width: `${bounds.width}%` }}
                    onPointerDown={(event) => onChipDown(event, shot, source)}
                  >
                    {source.name}
                  </div>
                );
              })}
            </div>
            <button
              type="button"
              className="director-generate"
              aria-label={t("timeline.director.generateShot", { name: shot.name })}
              title={t("timeline.director.generateSelected")}
              onPointerDown={(event) => event.stopPropagation()}
              onClick={() => useTimelineStore.getState().selectClip(shot.id)}
            >
              {t("timeline.director.generate")}
            </button>
            <div className="clip-handle clip-handle-end" onPointerDown={(event) => onShotDown(event, shot, "end")} />
          </div>
        );
      })}
    </div>
  );
}

function DirectorLaneHead({ lanes, onChange }: { lanes: LaneToggles; onChange(lanes: LaneToggles): void }) {
  const { t } = useSettingsTranslation();
  const flip = (lane: Lane, key: "enabled" | "locked") => onChange({ ...lanes, [lane]: { ...lanes[lane], [key]: !lanes[lane][key] } });
  return (
    <div className="timeline-director-head">
      <span className="track-id">AI</span>
      {LANES.map((lane) => {
        const label = t(`timeline.director.lanes.${lane}`);
        const shown = t(lane === "audio" ? "timeline.director.laneSound" : "timeline.director.laneShown", { lane: label });
        const locked = t("timeline.director.laneLock", { lane: label });
        return (
          <span key={lane} className="director-lane-toggle">
            <button type="button" className="track-switch" aria-pressed={lanes[lane].enabled} aria-label={shown} title={shown} onClick={() => flip(lane, "enabled")}>
              {label}
            </button>
            <button type="button" className="track-switch" aria-pressed={lanes[lane].locked} aria-label={locked} title={locked} onClick={() => flip(lane, "locked")}>
              {lanes[lane].locked ? <Lock size={10} aria-hidden="true" /> : <LockOpen size={10} aria-hidden="true" />}
            </button>
          </span>
        );
      })}
    </div>
  );
}

DirectorLane.Head = DirectorLaneHead;

