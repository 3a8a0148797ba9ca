// The pure decisions of the node players: where a reopened player resumes,
// how far the position bar is filled, where a press on a bar seeks to, and
// what the mute button does to the sound.

/** The position a reopened player seeks to; undefined to start at the beginning. */
export function resumePosition(remembered: number, length: number): number | undefined {
  if (!(remembered > 0)) return undefined;
  return length > 0 ? Math.min(remembered, length) : remembered;
}

/** How much of the media has played, 0..1; 0 while the length is unknown. */
export function playedFraction(time: number, duration: number | undefined): number {
  return duration !== undefined && duration > 0 ? Math.min(1, Math.max(0, time / duration)) : 0;
}

/** The fraction of a bar under a pointer, clamped to the bar; undefined for a bar without width. */
export function pointerFraction(clientX: number, box: { left: number; width: number }): number | undefined {
  if (!(box.width > 0)) return undefined;
  return Math.min(1, Math.max(0, (clientX - box.left) / box.width));
}

export interface Sound {
  muted: boolean;
  volume: number;
}

/** The volume the player is heard at. */
export function audibleVolume({ muted, volume }: Sound): number {
  return muted ? 0 : volume;
}

/**
 * The mute button: a silent player (muted, or at volume 0) is heard again,
 * at full volume when it was at 0; a heard one is muted and keeps its volume.
 */
export function toggledSound(sound: Sound): Sound {
  if (audibleVolume(sound) === 0) return { muted: false, volume: sound.volume === 0 ? 1 : sound.volume };
  return { muted: true, volume: sound.volume };
}
