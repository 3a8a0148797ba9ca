import { AUDIO_DEFINITIONS } from "./audio";
import { IMAGE_DEFINITIONS } from "./image";
import { TEXT_DEFINITIONS } from "./text";
import { VIDEO_DEFINITIONS } from "./video";

/** Every built-in definition in catalogue order: the audio, image, text and video groups. */
export const BUILT_IN_DEFINITIONS = [
  ...AUDIO_DEFINITIONS,
  ...IMAGE_DEFINITIONS,
  ...TEXT_DEFINITIONS,
  ...VIDEO_DEFINITIONS,
] as const;

export type BuiltInDefinition = (typeof BUILT_IN_DEFINITIONS)[number];
