import type { CameraPreset } from "./types";

// Sentences telling the model what must not change while the camera does.
const KEEP_SCENE = "Keep every object, person and detail in the scene the same, and keep the same light.";
const ONLY_CAMERA_MOVES = "Everything in the scene stays still and unchanged; only the camera moves.";
const ONLY_HEIGHT_AND_TILT = `${KEEP_SCENE} Only the camera height and tilt change.`;

export const CAMERA_PRESETS = {
  cameraAngle: [
    {
      value: "high",
      label: "High Angle",
      direction: "Raise the camera and look down at the scene from a high angle.",
      hold: ONLY_HEIGHT_AND_TILT,
    },
    {
      value: "low",
      label: "Low Angle",
      direction: "Lower the camera close to the ground and look up at the scene from a low angle.",
      hold: ONLY_HEIGHT_AND_TILT,
    },
    {
      value: "pull_back",
      label: "Pull Back",
      direction:
        "Pull the camera back for a wider shot of the same scene, so the main subject is smaller in the frame and more of the surroundings is visible.",
      hold: KEEP_SCENE,
    },
    {
      value: "push_in",
      label: "Push In",
      direction: "Move the camera closer for a tighter shot of the main subject, which now fills more of the frame.",
      hold: KEEP_SCENE,
    },
  ],
  cameraMove: [
    {
      value: "orbit_left",
      label: "Orbit Left",
      direction:
        "The camera slowly orbits to the left around the main subject in one smooth continuous arc, and the background shifts with parallax.",
      hold: ONLY_CAMERA_MOVES,
    },
    {
      value: "orbit_right",
      label: "Orbit Right",
      direction:
        "The camera slowly orbits to the right around the main subject in one smooth continuous arc, and the background shifts with parallax.",
      hold: ONLY_CAMERA_MOVES,
    },
    {
      value: "push_in",
      label: "Push In",
      direction: "The camera slowly pushes in toward the main subject in one smooth move.",
      hold: ONLY_CAMERA_MOVES,
    },
    {
      value: "pull_out",
      label: "Pull Out",
      direction: "The camera slowly pulls back from the main subject in one smooth move, revealing more of the surroundings.",
      hold: ONLY_CAMERA_MOVES,
    },
    {
      value: "crane_up",
      label: "Crane Up",
      direction: "The camera rises straight up while tilting slightly down to keep the main subject in frame.",
      hold: ONLY_CAMERA_MOVES,
    },
    {
      value: "static",
      label: "Static",
      direction: "The camera is locked off and does not move at all.",
      hold: "The scene stays almost still, with only very slight natural motion such as drifting air or flickering light.",
    },
  ],
} as const satisfies Readonly<Record<"cameraAngle" | "cameraMove", readonly CameraPreset[]>>;

/**
 * The prompt with a camera preset's instruction added. A prompt of its own
 * gets only the direction; without one the model also needs to be told what
 * to keep, so the hold sentence follows.
 */
export function cameraPrompt(prompt: string, presets: readonly CameraPreset[], value: string): string {
  const preset = presets.find((entry) => entry.value === value);
  if (preset === undefined) {
    return prompt;
  }
  return prompt.trim().length > 0 ? `${prompt}\n${preset.direction}` : `${preset.direction} ${preset.hold}`;
}
