import type { Mirror } from "../../types";
import type { preview as en } from "../en/preview";

export const preview: Mirror<typeof en> = {
  noClip: "播放頭處沒有片段",
  controls: {
    aspectRatio: "長寬比",
    loop: "循環播放",
    next: "下一格",
    pause: "暫停",
    play: "播放",
    previous: "上一格",
  },
};
