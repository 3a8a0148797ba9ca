export const preview = {
  noClip: "No clip at the playhead",
  controls: {
    aspectRatio: "Aspect ratio",
    loop: "Loop playback",
    next: "Next frame",
    pause: "Pause",
    play: "Play",
    previous: "Previous frame",
  },
};
