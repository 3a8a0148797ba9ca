// Small builders in which the catalogue tables are written. Each keeps the
// literal ids it is given, so `defineNode` can hold a definition's profiles,
// parameters, variants and hints to the ports and keys it really has.

import type {
  AcceptedSource,
  BooleanParameter,
  DefinitionId,
  ExternalExecutorKind,
  ExternalService,
  InputPortRole,
  InputProfile,
  MediaKind,
  NodeCategory,
  NodeDefinition,
  NodeExecutor,
  NodeParameter,
  NodePort,
  NodeSafety,
  NodeUiHints,
  NodeVariant,
  NumericParameter,
  OutputPortRole,
  ParameterOption,
  ParameterRole,
  SelectParameter,
  TextParameter,
} from "./types";

const KIND_LABELS: Readonly<Record<MediaKind, string>> = {
  image: "Image",
  video: "Video",
  audio: "Audio",
  text: "Text",
};

/** A port without a label of its own is "Prompt" when it is the prompt port, else named by its kind. */
function defaultPortLabel(id: string, kind: MediaKind): string {
  return id === "prompt" ? "Prompt" : KIND_LABELS[kind];
}

interface InputPortExtras {
  readonly label?: string;
  readonly optional?: boolean;
  /** A dynamic group: ports on a new node, most ports. */
  readonly dynamic?: readonly [defaultCount: number, max: number];
  readonly acceptedSource?: AcceptedSource;
}

export function inputPort<const Id extends string>(
  id: Id,
  kind: MediaKind,
  role: InputPortRole,
  extras: InputPortExtras = {},
): NodePort<Id, InputPortRole> {
  const { label = defaultPortLabel(id, kind), optional = false, dynamic, acceptedSource } = extras;
  return {
    id,
    kind,
    label,
    role,
    optional,
    ...(acceptedSource === undefined ? {} : { acceptedSource }),
    ...(dynamic === undefined
      ? {}
      : {
          multiple: true,
          maxConnections: dynamic[1],
          dynamic: { defaultCount: dynamic[0], max: dynamic[1] },
        }),
  };
}

export function outputPort<const Id extends string>(
  id: Id,
  kind: MediaKind,
  role: OutputPortRole,
  label: string = defaultPortLabel(id, kind),
): NodePort<Id, OutputPortRole> {
  return { id, kind, label, role, optional: false };
}

/** The three outputs of the video generators: first frame, video, last frame. */
export function frameAndVideoOutputs(): [
  NodePort<"firstFrame", OutputPortRole>,
  NodePort<"video", OutputPortRole>,
  NodePort<"lastFrame", OutputPortRole>,
] {
  return [
    outputPort("firstFrame", "image", "firstFrame", "First"),
    outputPort("video", "video", "result"),
    outputPort("lastFrame", "image", "lastFrame", "Last"),
  ];
}

/** An option is its value alone (label = value) or a value and its label. */
export type OptionSpec = string | readonly [value: string, label: string];

export function options(...specs: readonly OptionSpec[]): ParameterOption[] {
  return specs.map((spec) => (typeof spec === "string" ? { value: spec, label: spec } : { value: spec[0], label: spec[1] }));
}

/** Whole seconds as text values labelled "N sec". */
export function secondsOptions(seconds: readonly number[]): ParameterOption[] {
  return seconds.map((value) => ({ value: String(value), label: `${value} sec` }));
}

/** The whole numbers from `first` to `last`. */
export function wholeNumbers(first: number, last: number): number[] {
  return Array.from({ length: last - first + 1 }, (_, index) => first + index);
}

interface CommonSpec {
  readonly role?: ParameterRole;
}

export function selectParameter<const Key extends string>(
  key: Key,
  label: string,
  spec: CommonSpec & { readonly defaultValue: string | number; readonly options: readonly ParameterOption[] },
): SelectParameter<Key, never> {
  return { key, label, type: "select", ...spec };
}

export function numberParameter<const Key extends string>(
  key: Key,
  label: string,
  spec: CommonSpec & {
    readonly type?: "number" | "slider";
    readonly defaultValue: number | string;
    readonly min: number;
    readonly max: number;
    readonly step: number;
  },
): NumericParameter<Key, never> {
  const { type = "number", ...rest } = spec;
  return { key, label, type, ...rest };
}

export function sliderParameter<const Key extends string>(
  key: Key,
  label: string,
  defaultValue: number,
  min: number,
  max: number,
  step: number,
): NumericParameter<Key, never> {
  return numberParameter(key, label, { type: "slider", defaultValue, min, max, step });
}

export function textParameter<const Key extends string, const Port extends string = never>(
  key: Key,
  label: string,
  spec: CommonSpec & { readonly defaultValue?: string; readonly multiline?: boolean; readonly inputPortId?: Port } = {},
): TextParameter<Key, Port> {
  const { defaultValue = "", multiline = false, ...rest } = spec;
  return { key, label, type: "text", defaultValue, multiline, ...rest };
}

export function booleanParameter<const Key extends string>(
  key: Key,
  label: string,
  defaultValue: boolean,
): BooleanParameter<Key, never> {
  return { key, label, type: "boolean", defaultValue };
}

const PROFILE_LABELS = {
  audio_output: "Audio Output",
  audio_to_audio: "Audio to Audio",
  audio_to_text: "Audio to Text",
  emotion_reference_tts: "Emotion Reference TTS",
  first_last_frame_to_video: "First + Last Frame to Video",
  image_audio_to_video: "Image + Audio to Video",
  image_output: "Image Output",
  image_to_video: "Image to Video",
  minimax_multimodal_video: "Text, Image and Audio to Video",
  reference_to_image: "Reference Image to Image",
  reference_to_video: "Reference Images to Video",
  template_voice_tts: "Template Voice TTS",
  text_or_image_to_image: "Text or Image Edit",
  text_output: "Text Output",
  text_to_audio: "Text to Audio",
  text_to_image: "Text to Image",
  text_to_speech: "Text to Speech",
  text_to_text: "Text to Text",
  text_to_video: "Text to Video",
  veo3_remix: "Veo3 Remix",
  video_output: "Video Output",
  video_to_video: "Video to Video",
} as const;

export type InputProfileId = keyof typeof PROFILE_LABELS;

/** A profile keeps one label wherever its id is used. */
export function inputProfile<const Port extends string = never>(
  id: InputProfileId,
  requiredPorts: readonly Port[],
  optionalPorts: readonly Port[] = [],
): InputProfile<Port> {
  return { id, label: PROFILE_LABELS[id], requiredPorts, optionalPorts };
}

export const NSFW: NodeSafety = { gatedBy: "enableNsfwNodes", minAge: 18, nsfw: true };

export function zuviTask(workflow: string): NodeExecutor {
  return { kind: "zuviTask", workflow };
}

export function externalModel(kind: ExternalExecutorKind, model: string, service: ExternalService): NodeExecutor {
  return { kind, model, service };
}

interface DefinitionTable<Id extends DefinitionId, Input extends string, Output extends string, Key extends string, Variant extends string> {
  readonly id: Id;
  readonly category: NodeCategory;
  readonly title: string;
  readonly description: string;
  readonly family: string;
  readonly version: string;
  readonly outputKind: MediaKind;
  readonly inputs: readonly NodePort<Input, InputPortRole>[];
  readonly outputs: readonly NodePort<Output, OutputPortRole>[];
  readonly parameters: readonly NodeParameter<Key, NoInfer<Input>>[];
  readonly inputProfiles: readonly InputProfile<NoInfer<Input>>[];
  readonly safety?: NodeSafety;
  readonly tags: readonly string[];
  readonly ui: NodeUiHints<NoInfer<Output>>;
  readonly variants: readonly NodeVariant<Variant, NoInfer<Input>, NoInfer<Key>>[];
}

/**
 * One definition. Ports and parameters decide the ids; profiles, variants
 * and hints may only name those (`NoInfer` keeps a typo from widening them).
 */
export function defineNode<
  const Id extends DefinitionId,
  Input extends string = never,
  Output extends string = never,
  Key extends string = never,
  const Variant extends string = never,
>(table: DefinitionTable<Id, Input, Output, Key, Variant>): NodeDefinition<Id, Input, Output, Key, Variant> {
  const { inputs, outputs, ...rest } = table;
  return { ...rest, ports: { inputs, outputs } };
}
