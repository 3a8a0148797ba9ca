// Keeps the open editor's media requests in step with the timeline and the
// FFmpeg status, and tells the clips how wide the time axis is drawn.

import { useEffect, useRef } from "react";

import { useFfmpegSetupStore } from "../../ffmpeg";
import type { Timeline } from "../model";
import { useTimelineStore } from "../timelineStore";
import { resetMediaCache, useMediaCacheStore } from "./mediaCacheStore";
import { mediaTargets } from "./mediaKeys";
import { TimelineMediaRequests } from "./mediaRequests";

/** The media keys of the timeline as one text, so that a move or a trim does not look like a change of media. */
const keysOf = (state: { timeline: Timeline }): string => [...mediaTargets(state.timeline).keys()].join("\n");

export function useTimelineMedia(axisWidthPx: number): void {
  const timeline = useTimelineStore((state) => state.timeline);
  const keys = useTimelineStore(keysOf);
  const ffmpeg = useFfmpegSetupStore((state) => state.status);
  const requests = useRef<TimelineMediaRequests | null>(null);

  useEffect(() => {
    const current = new TimelineMediaRequests();
    requests.current = current;
    return () => {
      current.dispose();
      requests.current = null;
      resetMediaCache();
    };
  }, []);

  useEffect(() => {
    requests.current?.sync(mediaTargets(useTimelineStore.getState().timeline), ffmpeg);
  }, [keys, ffmpeg]);

  // Entries change a few times per file while it is prepared; following them
  // outside React keeps the lanes from redrawing for each of those changes.
  useEffect(
    () =>
      useMediaCacheStore.subscribe((state, previous) => {
        if (state.entries !== previous.entries) requests.current?.fitLengths(useTimelineStore.getState().timeline, state.entries);
      }),
    [],
  );

  useEffect(() => {
    requests.current?.fitLengths(timeline, useMediaCacheStore.getState().entries);
    requests.current?.localizeRemoteClips(timeline);
  }, [timeline]);

  useEffect(() => {
    useMediaCacheStore.setState({ axisWidthPx });
  }, [axisWidthPx]);
}
