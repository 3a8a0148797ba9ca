// The parameter definitions the built-in nodes share. One key can have
// several rows (the resolutions of different models, say): each row is its
// own entry here, named after the model it belongs to.

import { CAMERA_PRESETS } from "./cameraPresets";
import {
  booleanParameter,
  numberParameter,
  options,
  secondsOptions,
  selectParameter,
  sliderParameter,
  textParameter,
  wholeNumbers,
  type OptionSpec,
} from "./tableBuilders";

const LANGUAGES = [
  "Traditional Chinese",
  "Simplified Chinese",
  "English",
  "Japanese",
  "Korean",
  "French",
  "German",
  "Spanish",
  "Portuguese",
  "Italian",
  "Thai",
  "Vietnamese",
];

const NOTES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

const SYSTEM_PROMPT = "You are a helpful AI assistant for an AI film production workspace.";

function frameSourceOptions() {
  const images: OptionSpec[] = wholeNumbers(1, 9).map((index) => [
    index === 1 ? "sourceImages" : `sourceImages.${index}`,
    `Image Input ${index}`,
  ]);
  return options(["0", "Not Assigned"], ...images);
}

const cameraNotSet: OptionSpec = ["none", "Not Set"];

function emotion<const Key extends string>(key: Key, label: string) {
  return sliderParameter(key, label, 0, 0, 1, 0.05);
}

export const PARAMETERS = {
  prompt: textParameter("prompt", "Prompt", { role: "prompt", multiline: true, inputPortId: "prompt" }),
  /** The spoken or converted text of the speech and conversion nodes. */
  promptText: textParameter("prompt", "Text", { role: "prompt", multiline: true, inputPortId: "prompt" }),
  /** Text Input has no prompt port: its text is its own. */
  promptTextInput: textParameter("prompt", "Text", { role: "prompt", multiline: true }),

  aspectRatio: selectParameter("aspectRatio", "Aspect Ratio", {
    role: "aspectRatio",
    defaultValue: "default",
    options: options(
      ["default", "Default"],
      "1:1",
      "16:9",
      "9:16",
      "16:10",
      "10:16",
      "5:4",
      "4:5",
      "4:3",
      "3:4",
      "21:9",
      "9:21",
      "3:2",
      "2:3",
    ),
  }),
  size: selectParameter("size", "Aspect Ratio", {
    role: "aspectRatio",
    defaultValue: "1:1",
    options: options("1:1", "16:9", "9:16", "4:3", "3:4", "21:9", ["auto", "Auto"]),
  }),
  sizeSeedance: selectParameter("size", "Aspect Ratio", {
    role: "aspectRatio",
    defaultValue: "16:9",
    options: options("16:9", "9:16", "1:1", "4:3", "3:4", "21:9", ["adaptive", "Match Input"]),
  }),
  sizeGrokImagine: selectParameter("size", "Aspect Ratio", {
    role: "aspectRatio",
    defaultValue: "16:9",
    options: options("16:9", "9:16", "1:1", "3:2", "2:3"),
  }),
  sizeVeo3: selectParameter("size", "Aspect Ratio", {
    role: "aspectRatio",
    defaultValue: "16:9",
    options: options("16:9", "9:16"),
  }),

  resolution: selectParameter("resolution", "Resolution", {
    role: "resolution",
    defaultValue: "720p",
    options: options("480p", "720p", "1080p"),
  }),
  resolutionQwenImage21: selectParameter("resolution", "Resolution", {
    role: "resolution",
    defaultValue: "720p",
    options: options("720p", "1080p", ["2k", "2K"], ["4k", "4K"]),
  }),
  resolutionMiniMax: selectParameter("resolution", "Resolution", {
    role: "resolution",
    defaultValue: "360p",
    options: options("360p", "480p", "720p", "1080p"),
  }),
  resolutionExternalImage: selectParameter("resolution", "Resolution", {
    role: "resolution",
    defaultValue: "1k",
    options: options(["1k", "1K"], ["2k", "2K"], ["4k", "4K"]),
  }),
  resolutionSeedance: selectParameter("resolution", "Resolution", {
    role: "resolution",
    defaultValue: "720p",
    options: options("480p", "720p", "1080p", ["4k", "4K"]),
  }),
  resolutionHappyHorse: selectParameter("resolution", "Resolution", {
    role: "resolution",
    defaultValue: "1080P",
    options: options("720P", "1080P"),
  }),
  quality: selectParameter("quality", "Quality", {
    role: "resolution",
    defaultValue: "480p",
    options: options("480p", "720p"),
  }),
  resolutionVeo3: selectParameter("resolution", "Resolution", {
    role: "resolution",
    defaultValue: "720p",
    options: options("720p", "1080p", ["4k", "4K"]),
  }),

  duration: selectParameter("duration", "Duration", {
    role: "duration",
    defaultValue: "5",
    options: secondsOptions(wholeNumbers(3, 15)),
  }),
  durationMiniMax: selectParameter("duration", "Duration", {
    role: "duration",
    defaultValue: "5",
    options: secondsOptions(wholeNumbers(1, 15)),
  }),
  durationSeedance: selectParameter("duration", "Duration", {
    role: "duration",
    defaultValue: "5",
    options: secondsOptions(wholeNumbers(4, 15)),
  }),
  durationGrokImagine: selectParameter("duration", "Duration", {
    role: "duration",
    defaultValue: "6",
    options: secondsOptions([6, 8, 10, 12, 15, 20, 25, 30]),
  }),
  durationVeo3: selectParameter("duration", "Duration", {
    role: "duration",
    defaultValue: "8",
    options: secondsOptions([8]),
  }),
  input_duration: selectParameter("input_duration", "Duration", {
    role: "duration",
    defaultValue: "5",
    options: secondsOptions(wholeNumbers(3, 15)),
  }),
  output_duration: selectParameter("output_duration", "Output Duration", {
    role: "duration",
    defaultValue: "15",
    options: secondsOptions([15]),
  }),

  seed: textParameter("seed", "Seed", { role: "seed" }),
  seedLarge: numberParameter("seed", "Seed", { role: "seed", defaultValue: -1, min: -1, max: 2 ** 50, step: 1 }),
  seedIndexTts: numberParameter("seed", "Seed", { defaultValue: 0, min: 0, max: 4294967295, step: 1 }),

  cameraAngle: selectParameter("cameraAngle", "Camera Angle", {
    defaultValue: "none",
    options: options(cameraNotSet, ...CAMERA_PRESETS.cameraAngle.map((preset): OptionSpec => [preset.value, preset.label])),
  }),
  cameraMove: selectParameter("cameraMove", "Camera Move", {
    defaultValue: "none",
    options: options(cameraNotSet, ...CAMERA_PRESETS.cameraMove.map((preset): OptionSpec => [preset.value, preset.label])),
  }),
  firstFrameSource: selectParameter("firstFrameSource", "First Frame Source", {
    defaultValue: "0",
    options: frameSourceOptions(),
  }),
  lastFrameSource: selectParameter("lastFrameSource", "Last Frame Source", {
    defaultValue: "0",
    options: frameSourceOptions(),
  }),

  input_steps: selectParameter("input_steps", "Sampling Steps", {
    defaultValue: 25,
    options: options("1", "4", "8", "12", "16", "20", "25", "28", "30", "40", "50", "60", "80", "100"),
  }),
  input_cfg: selectParameter("input_cfg", "CFG", {
    defaultValue: 1,
    options: options(
      "0", "0.5", "1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5", "5", "6", "7", "8", "10", "12", "15", "20",
    ),
  }),
  input_negative_prompt: textParameter("input_negative_prompt", "Negative Prompt", { multiline: true }),

  music_mode: selectParameter("music_mode", "Mode", {
    defaultValue: "inspiration",
    options: options(["inspiration", "Inspiration"], ["custom_lyrics", "Custom Lyrics"], ["instrumental", "Instrumental"]),
  }),
  vocal_mode: selectParameter("vocal_mode", "Mode", {
    defaultValue: "guide",
    options: options(["guide", "Guide"], ["custom_lyrics", "Custom Lyrics"]),
  }),
  version: selectParameter("version", "Version", {
    defaultValue: "v6",
    options: options("v6", "v6-wild", "v6-mini"),
  }),
  title: textParameter("title", "Title"),
  style: textParameter("style", "Style", { multiline: true }),
  negative_tags: textParameter("negative_tags", "Negative Style", { multiline: true }),
  vocal_gender: selectParameter("vocal_gender", "Vocal Gender", {
    defaultValue: "auto",
    options: options(["auto", "Auto"], "Female", "Male"),
  }),
  auto_lyrics: booleanParameter("auto_lyrics", "Auto Lyrics", true),
  style_weight: sliderParameter("style_weight", "Style Weight", 0.6, 0, 1, 0.05),
  weirdness_constraint: sliderParameter("weirdness_constraint", "Weirdness", 0.3, 0, 1, 0.05),
  audio_weight: sliderParameter("audio_weight", "Audio Weight", 0.5, 0, 1, 0.05),
  sound_type: selectParameter("sound_type", "Type", {
    defaultValue: "one-shot",
    options: options(["one-shot", "One-shot"], ["loop", "Loop"]),
  }),
  bpm: numberParameter("bpm", "BPM", { defaultValue: "", min: 1, max: 300, step: 1 }),
  music_key: selectParameter("music_key", "Key", {
    defaultValue: "auto",
    options: options(["auto", "Auto"], ...NOTES.flatMap((note) => [note, `${note}m`])),
  }),

  mode: selectParameter("mode", "Mode", { defaultValue: "Auto", options: options("Auto", "Duration", "Tokens") }),
  do_sample_mode: selectParameter("do_sample_mode", "Sample Mode", {
    defaultValue: "on",
    options: options(["on", "On"], ["off", "Off"]),
  }),
  temperature: sliderParameter("temperature", "Temperature", 0.8, 0.1, 2, 0.05),
  top_p: sliderParameter("top_p", "Top P", 0.9, 0, 1, 0.01),
  top_k: numberParameter("top_k", "Top K", { defaultValue: 30, min: 0, max: 100, step: 1 }),
  num_beams: numberParameter("num_beams", "Beams", { defaultValue: 3, min: 1, max: 10, step: 1 }),
  repetition_penalty: sliderParameter("repetition_penalty", "Repetition Penalty", 10, 1, 10, 0.1),
  length_penalty: sliderParameter("length_penalty", "Length Penalty", 0, -2, 2, 0.1),
  max_mel_tokens: numberParameter("max_mel_tokens", "Max Mel Tokens", { defaultValue: 1500, min: 50, max: 1815, step: 10 }),
  max_tokens_per_sentence: numberParameter("max_tokens_per_sentence", "Max Tokens Per Sentence", {
    defaultValue: 120,
    min: 0,
    max: 600,
    step: 5,
  }),
  happy: emotion("happy", "Happy"),
  angry: emotion("angry", "Angry"),
  sad: emotion("sad", "Sad"),
  fear: emotion("fear", "Fear"),
  hate: emotion("hate", "Hate"),
  low: emotion("low", "Low"),
  surprise: emotion("surprise", "Surprise"),
  neutral: emotion("neutral", "Neutral"),
  emotion_weight: sliderParameter("emotion_weight", "Emotion Weight", 0.8, 0, 1, 0.05),

  language: selectParameter("language", "Language", {
    defaultValue: "Auto",
    options: options("Auto", "Chinese", "English", "Japanese", "Korean"),
  }),
  modelName: selectParameter("modelName", "Model", {
    defaultValue: "Qwen3-ASR-1.7B",
    options: options("Qwen3-ASR-1.7B"),
  }),
  conversionDirection: selectParameter("conversionDirection", "Conversion Direction", {
    defaultValue: "simplified_to_traditional",
    options: options(
      ["simplified_to_traditional", "Simplified to Traditional"],
      ["traditional_to_simplified", "Traditional to Simplified"],
    ),
  }),
  sourceLanguage: selectParameter("sourceLanguage", "Source Language", {
    defaultValue: "auto",
    options: options(["auto", "Auto"], ...LANGUAGES),
  }),
  targetLanguage: selectParameter("targetLanguage", "Target Language", {
    defaultValue: "Traditional Chinese",
    options: options(...LANGUAGES),
  }),
  translationMode: selectParameter("translationMode", "Translation Style", {
    defaultValue: "natural",
    options: options(["faithful", "Faithful"], ["natural", "Natural"], ["subtitle", "Subtitle"], ["literal", "Literal"]),
  }),
  preserveFormatting: booleanParameter("preserveFormatting", "Preserve Formatting", true),
  systemPrompt: textParameter("systemPrompt", "System Prompt", { defaultValue: SYSTEM_PROMPT, multiline: true }),

  seedance_speed: selectParameter("seedance_speed", "Speed", {
    defaultValue: "normal",
    options: options(["normal", "Normal"], ["fast", "Fast"]),
  }),
  image_role: selectParameter("image_role", "Image Role", {
    defaultValue: "first_frame",
    options: options(["first_frame", "First Frame"], ["last_frame", "Last Frame"], ["reference_image", "Reference Image"]),
  }),
  generate_audio: booleanParameter("generate_audio", "Generate Audio", true),
  return_last_frame: booleanParameter("return_last_frame", "Return Last Frame", false),
  audio_setting: selectParameter("audio_setting", "Audio Setting", {
    defaultValue: "auto",
    options: options(["auto", "Auto"], ["origin", "Origin"]),
  }),
  watermark: booleanParameter("watermark", "Watermark", false),
  generation_type: selectParameter("generation_type", "Generation Type", {
    defaultValue: "auto",
    options: options(["auto", "Auto"], ["frame", "First + Last Frame"], ["reference", "Reference Images"]),
  }),
  enable_gif: booleanParameter("enable_gif", "GIF Output", false),
  official_fallback: booleanParameter("official_fallback", "Official Fallback", false),
  raw: booleanParameter("raw", "Return Extension Only", false),
} as const;

export { SYSTEM_PROMPT };
