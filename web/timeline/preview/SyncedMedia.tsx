import { useCallback, useEffect, useRef } from "react";

import type { TimelineClip } from "../model";
import { clipVolume, mediaTime, seekTarget } from "./previewModel";

export interface SyncedMediaProps {
  clip: TimelineClip;
  url: string;
  kind: "video" | "audio";
  playheadSeconds: number;
  fps: number;
  playing: boolean;
  /** Silent whatever the clip's volume: its track is muted. */
  muted?: boolean;
  /** The text logged when the element refuses to start. */
  startFailure: string;
  className?: string;
}

/** A media element that follows the playhead: seeks when it drifts, plays and pauses with the timeline. */
export function SyncedMedia({ clip, url, kind, playheadSeconds, fps, playing, muted = false, startFailure, className }: SyncedMediaProps) {
  const ref = useRef<HTMLVideoElement & HTMLAudioElement>(null);
  const sync = useCallback(() => {
    const element = ref.current;
    if (element === null) return;
    const seek = seekTarget(element.currentTime, element.duration, mediaTime(clip, playheadSeconds, fps), playing);
    if (seek !== undefined) element.currentTime = seek;
    element.volume = clipVolume(clip);
    element.muted = muted;
    if (!playing) {
      if (!element.paused) element.pause();
      return;
    }
    if (element.paused) {
      Promise.resolve(element.play()).catch((error: unknown) => console.error(startFailure, error));
    }
  }, [clip, playheadSeconds, fps, playing, muted, startFailure]);
  useEffect(sync, [sync, url]);
  // Muted from the moment the element exists, not only once the effect has
  // run after the first paint.
  if (kind === "video") {
    return <video ref={ref} className={className} src={url} muted={muted} playsInline preload="auto" onLoadedMetadata={sync} onCanPlay={sync} />;
  }
  return <audio ref={ref} className={className} src={url} muted={muted} preload="auto" onLoadedMetadata={sync} onCanPlay={sync} />;
}
