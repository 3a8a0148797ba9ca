export { OutputDetailsCard, type OutputDetailsCardProps } from "./OutputDetailsCard";
export { OutputPromptBox, type OutputPromptBoxProps } from "./OutputPromptBox";
export {
  byteSizeText,
  clipSourceOfOutput,
  durationText,
  outputLanguage,
  outputLyrics,
  outputModel,
  outputPrompt,
  outputResolution,
  outputSource,
  outputTranscript,
  type OutputLyrics,
  type OutputSource,
} from "./outputDetails";
