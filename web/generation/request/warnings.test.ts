import { describe, expect, it } from "vitest";

import { isBlockingWarning } from "./warnings";

describe("isBlockingWarning", () => {
  it.each([
    ["NSFW nodes are disabled in Settings.", true],
    ["Connect a template voice audio input before running Index TTS 2.", true],
    ["Connect a reference emotion audio input before running Index TTS 2 Emotion Reference.", false],
    ["Enter text to synthesize before running Index TTS 2.", true],
    ["Required node inputs are missing. Connect the required inputs or fill the node prompt before running.", true],
    ["Input sourceImage is connected to Still, but no completed output asset is available yet.", true],
    ["Input asset out-1 for port sourceImage could not be resolved.", true],
    ["Input asset out-1 has no gallery key for ZUVI task submission.", true],
    ["Input asset out-1 has no URL for ZUVI audio submission.", true],
    ["Input asset out-1 has no URL for external AI submission.", true],
    ["Index TTS 2 requires a completed template voice audio input.", false],
    ["Index TTS 2 Emotion Reference requires a completed reference emotion audio input.", false],
    ["INPUT ASSET X HAS NO URL FOR EXTERNAL AI SUBMISSION.", true],
  ])("%s blocks: %s", (text, blocks) => {
    expect(isBlockingWarning(text)).toBe(blocks);
  });
});
