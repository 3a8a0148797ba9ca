// A node's output wire released over the timeline. The output goes on the
// track at the pointer's height when that track takes it, else on the first
// that does; when none can, the status bar says why.

import { useEffect, useRef } from "react";

import type { MediaKind } from "../../bridge";
import { setStatusLine, statusText } from "../../shell";
import type { Timeline } from "../model";
import { takeOutputDrops, type TimelineOutputDrop } from "../outputDrop";
import { useTimelineStore } from "../timelineStore";
import { trackTakes } from "./gestures";
import { dropPayloadOnTrack, dropTrackId, payloadKind } from "./payloadDrop";

export type WireDropRefusal = "timeline.errors.tracksLocked" | "timeline.errors.noMediaAtPort";

/** The track for an output of the kind wired at a track row (any row), or why it cannot go anywhere. */
export function wireDropTarget(timeline: Timeline, row: number, kind: MediaKind | null): { trackId: string } | { refusal: WireDropRefusal } {
  const pointed = timeline.tracks[row] ?? timeline.tracks[0];
  const trackId = kind === null ? null : dropTrackId(timeline, pointed?.id ?? null, kind);
  if (trackId !== null) return { trackId };
  const takenSomewhere = kind !== null && timeline.tracks.some((track) => trackTakes(track, kind));
  return { refusal: takenSomewhere ? "timeline.errors.tracksLocked" : "timeline.errors.noMediaAtPort" };
}

/** Where on the lanes a window point lies; the seconds are clamped to the axis. */
export interface DropPlace {
  rowAt(clientY: number): number;
  secondsAt(clientX: number): number;
}

export async function dropWiredOutput(drop: TimelineOutputDrop, place: DropPlace, snap: (seconds: number) => number): Promise<void> {
  const { outputId } = drop;
  const kind = outputId === undefined ? null : payloadKind({ kind: "output", outputId });
  const target = wireDropTarget(useTimelineStore.getState().timeline, place.rowAt(drop.clientY), kind);
  if ("refusal" in target || outputId === undefined) {
    setStatusLine(statusText("refusal" in target ? target.refusal : "timeline.errors.noMediaAtPort"));
    return;
  }
  await dropPayloadOnTrack({ kind: "output", outputId }, target.trackId, snap(place.secondsAt(drop.clientX)), { checkFfmpeg: false });
}

/** Takes the wires released over the timeline while the lanes are shown. */
export function useWireDrops(place: DropPlace, snap: (seconds: number) => number): void {
  // The listener stays for the lanes' life; the axis it measures with changes with every zoom and pan.
  const latest = useRef({ place, snap });
  latest.current = { place, snap };
  useEffect(() => takeOutputDrops((drop) => void dropWiredOutput(drop, latest.current.place, latest.current.snap)), []);
}
