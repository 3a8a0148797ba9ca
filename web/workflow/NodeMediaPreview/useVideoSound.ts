// The video player's volume and mute: kept in the playback memory and put
// on the element whenever they change.

import { useEffect, useState, type RefObject } from "react";

import { audibleVolume, toggledSound, type Sound } from "./mediaTransport";
import { readPlayback, writePlayback } from "./playbackMemory";

export function useVideoSound(memoryKey: string, video: RefObject<HTMLVideoElement | null>) {
  const [sound, setSound] = useState<Sound>(() => {
    const { muted, volume } = readPlayback(memoryKey);
    return { muted, volume };
  });
  const { muted, volume } = sound;

  useEffect(() => {
    writePlayback(memoryKey, { muted, volume });
  }, [memoryKey, muted, volume]);

  useEffect(() => {
    const element = video.current;
    if (element === null) return;
    element.volume = volume;
    element.muted = muted;
  }, [video, volume, muted]);

  const heard = audibleVolume(sound);
  return {
    heard,
    percent: Math.round(heard * 100),
    toggleMute: () => setSound(toggledSound),
    /** The volume slider: a level chosen is heard. */
    setPercent: (percent: number) => setSound({ muted: false, volume: percent / 100 }),
  };
}
