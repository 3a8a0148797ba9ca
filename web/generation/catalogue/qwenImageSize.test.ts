import { describe, expect, it } from "vitest";

import { qwenImageSize } from "./qwenImageSize";

describe("qwenImageSize", () => {
  it.each([
    ["720p", "16:9", 1280, 736],
    ["1080p", "16:9", 1920, 1088],
    ["2K", "9:16", 1440, 2560],
    ["4k", "1:1", 2176, 2176],
    ["1080p", "21:9", 2528, 1088],
    ["1080p", "2.39:1", 2592, 1088],
    ["8k", "4:3", 960, 736],
    [undefined, "wide", 1280, 736],
    ["720p", "0:9", 1280, 736],
    ["720p", "-4:3", 1280, 736],
  ])("%s at %s is %d × %d", (resolution, ratio, width, height) => {
    expect(qwenImageSize(resolution, ratio)).toEqual({ width, height });
  });
});
