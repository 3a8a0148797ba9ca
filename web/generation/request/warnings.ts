// Problems of a request that do not stop it from being built. The remote
// runner refuses to start a task while any of them blocks, so the texts and
// the blocking test live together here.

import { isNsfwNode, type InputProfile, type NodeDefinition, type NodeVariant } from "../catalogue";
import { generationSettings } from "../ports";
import type { InputBinding } from "./types";

export const NSFW_DISABLED_WARNING = "NSFW nodes are disabled in Settings.";
export const TEMPLATE_VOICE_WARNING = "Connect a template voice audio input before running Index TTS 2.";
export const EMOTION_REFERENCE_WARNING =
  "Connect a reference emotion audio input before running Index TTS 2 Emotion Reference.";
export const SPEECH_TEXT_WARNING = "Enter text to synthesize before running Index TTS 2.";
export const MISSING_INPUTS_WARNING =
  "Required node inputs are missing. Connect the required inputs or fill the node prompt before running.";

export function noOutputWarning(binding: Pick<InputBinding, "targetPortId" | "sourceNodeTitle">): string {
  return `Input ${binding.targetPortId} is connected to ${binding.sourceNodeTitle}, but no completed output asset is available yet.`;
}

const INDEX_TTS_VECTOR = "zuvi.audio.index_tts_2_vector";
const INDEX_TTS_AUDIO = "zuvi.audio.index_tts_2_audio";
const TEXT_INPUT = "zuvi.text.input";

const hasText = (value: unknown): boolean => typeof value === "string" && value.trim() !== "";

const BLOCKING =
  /could not be resolved|has no gallery key|has no URL|no completed output asset|required template voice audio|NSFW nodes are disabled|required node inputs are missing|connect a template voice|enter text to synthesize/i;

/** Whether a request or plan warning stops a remote run before its task is created. */
export function isBlockingWarning(text: string): boolean {
  return BLOCKING.test(text);
}

/** Why a speech node cannot run yet, point by point, so the user sees every missing piece at once. */
function speechWarnings(definition: NodeDefinition, bindings: readonly InputBinding[], parameters: Readonly<Record<string, unknown>>): string[] {
  const boundTo = (portId: string) => bindings.some((binding) => binding.targetPortId === portId);
  const warnings: string[] = [];
  if (!boundTo("templateVoice")) warnings.push(TEMPLATE_VOICE_WARNING);
  if (definition.id === INDEX_TTS_AUDIO && !boundTo("emotionReference")) warnings.push(EMOTION_REFERENCE_WARNING);
  if (!hasText(parameters.prompt)) warnings.push(SPEECH_TEXT_WARNING);
  return warnings;
}

/** A Text Input node's text is its output even before it has run. */
function carriesText(binding: InputBinding): boolean {
  return binding.sourceDefinitionId === TEXT_INPUT && binding.kind === "text" && hasText(binding.sourceParameters?.prompt);
}

export function requestWarnings(
  definition: NodeDefinition,
  variant: NodeVariant | null | undefined,
  activeProfile: InputProfile | null | undefined,
  bindings: readonly InputBinding[],
  parameters: Readonly<Record<string, unknown>>,
): string[] {
  const warnings: string[] = [];
  if (!generationSettings().enableNsfwNodes && isNsfwNode(definition, variant)) warnings.push(NSFW_DISABLED_WARNING);
  if (definition.inputProfiles.length > 0 && !activeProfile) {
    if (definition.id === INDEX_TTS_VECTOR || definition.id === INDEX_TTS_AUDIO) {
      warnings.push(...speechWarnings(definition, bindings, parameters));
    } else {
      warnings.push(MISSING_INPUTS_WARNING);
    }
  }
  for (const binding of bindings) {
    if (binding.sourceOutputAssetIds.length === 0 && !carriesText(binding)) warnings.push(noOutputWarning(binding));
  }
  return warnings;
}
