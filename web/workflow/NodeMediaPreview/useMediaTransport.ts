// What the video and audio players of a node share: playing or not, the
// time, loop, and the playback memory that lets a player closed by
// scrolling away open again at the same moment.

import { useEffect, useRef, useState } from "react";

import { resumePosition } from "./mediaTransport";
import { readPlayback, writePlayback } from "./playbackMemory";

export interface TransportOptions {
  /** A player closed after its media ended opens again at the start. */
  restartAfterEnd: boolean;
}

export function useMediaTransport<E extends HTMLMediaElement>(memoryKey: string, { restartAfterEnd }: TransportOptions) {
  const media = useRef<E | null>(null);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [loop, setLoop] = useState(() => readPlayback(memoryKey).loop);
  const ended = useRef(false);

  useEffect(() => {
    writePlayback(memoryKey, { loop });
  }, [memoryKey, loop]);

  // Closing remembers the position and stops the sound.
  useEffect(() => {
    const element = media.current;
    return () => {
      if (element === null) return;
      writePlayback(memoryKey, { time: restartAfterEnd && ended.current ? 0 : element.currentTime });
      element.pause();
    };
  }, [memoryKey, restartAfterEnd]);

  return {
    media,
    playing,
    time,
    loop,
    toggleLoop: () => setLoop((before) => !before),
    /**
     * Starts a paused player with the given start, pauses a playing one. A
     * player that shows it plays is paused, whatever its element says: a
     * source that failed or was renewed can leave the element paused
     * behind a shown Pause.
     * `halted` hears of each pause the person makes.
     */
    toggle(play: (element: E) => void, halted?: (element: E) => void) {
      const element = media.current;
      if (element === null) return;
      if (element.paused && !playing) {
        play(element);
        return;
      }
      element.pause();
      halted?.(element);
      // Pausing an element already paused fires no pause event: the button
      // shows what the element is.
      setPlaying(!element.paused);
    },
    seek(seconds: number) {
      const element = media.current;
      if (element === null) return;
      element.currentTime = seconds;
      if (seconds < (element.duration || Number.POSITIVE_INFINITY)) ended.current = false;
      setTime(element.currentTime);
    },
    /** Once the metadata is in: back to where the player was when it closed. */
    resume(element: E, length: number) {
      const position = resumePosition(readPlayback(memoryKey).time, length);
      if (position !== undefined) element.currentTime = position;
    },
    onTimeUpdate: (event: { currentTarget: E }) => setTime(event.currentTarget.currentTime),
    played() {
      ended.current = false;
      setPlaying(true);
    },
    paused: () => setPlaying(false),
    /** True when the media ended for good (not looping). */
    finished(): boolean {
      setPlaying(false);
      if (loop) return false;
      ended.current = true;
      return true;
    },
  };
}
