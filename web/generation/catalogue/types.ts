// Record types of the node catalogue. The type parameters carry the literal
// ids of one definition (its ports, parameter keys and variants) while its
// table is written, so that a profile, variant or template naming a port or
// parameter the definition lacks fails the type check; everywhere else they
// stay at their `string` defaults.

import type { NodeCategory } from "../../model";

export type { NodeCategory };

export type MediaKind = "image" | "video" | "audio" | "text";

export type ExternalExecutorKind = "externalImage" | "externalVideo" | "externalAudio" | "externalText";

export type ExecutorKind = "none" | "zuviTask" | ExternalExecutorKind | "localText";

export type ExternalService = "apimart" | "nanobanana";

export type LocalTextOperation = "chineseVariantConversion";

/** What runs a variant: nothing, the own GPU task service, an outside model, or the front end itself. */
export type NodeExecutor =
  | { readonly kind: "none" }
  | { readonly kind: "zuviTask"; readonly workflow: string }
  | { readonly kind: ExternalExecutorKind; readonly model: string; readonly service: ExternalService }
  | { readonly kind: "localText"; readonly operation: LocalTextOperation };

export type InputPortRole =
  | "prompt"
  | "imageInput"
  | "imageReference"
  | "videoReference"
  | "audioReference"
  | "emotionReference"
  | "firstFrame"
  | "lastFrame"
  | "source";

export type OutputPortRole = "result" | "firstFrame" | "lastFrame" | "vocals" | "instrumental";

export type PortRole = InputPortRole | OutputPortRole;

/** The only restricted source: the video of a Veo3 generation that can be remixed. */
export type AcceptedSource = "veo3Video";

export interface DynamicPortGroup {
  /** Ports a new node shows. */
  readonly defaultCount: number;
  /** Most ports the group can have. */
  readonly max: number;
}

export interface NodePort<Id extends string = string, Role extends PortRole = PortRole> {
  readonly id: Id;
  readonly kind: MediaKind;
  readonly label: string;
  readonly role: Role;
  readonly optional: boolean;
  readonly multiple?: boolean;
  readonly maxConnections?: number;
  readonly acceptedSource?: AcceptedSource;
  readonly dynamic?: DynamicPortGroup;
}

export type ParameterRole = "prompt" | "aspectRatio" | "resolution" | "duration" | "seed";

export type ParameterValue = string | number | boolean;

export interface ParameterOption {
  readonly value: string;
  readonly label: string;
}

interface ParameterCommon<Key extends string, Port extends string> {
  readonly key: Key;
  readonly label: string;
  readonly role?: ParameterRole;
  /** The input port whose connection can stand in for this parameter. */
  readonly inputPortId?: Port;
}

export interface SelectParameter<Key extends string = string, Port extends string = string>
  extends ParameterCommon<Key, Port> {
  readonly type: "select";
  readonly options: readonly ParameterOption[];
  readonly defaultValue: string | number;
}

export interface NumericParameter<Key extends string = string, Port extends string = string>
  extends ParameterCommon<Key, Port> {
  readonly type: "number" | "slider";
  readonly min: number;
  readonly max: number;
  readonly step: number;
  readonly defaultValue: number | string;
}

export interface TextParameter<Key extends string = string, Port extends string = string>
  extends ParameterCommon<Key, Port> {
  readonly type: "text";
  readonly multiline: boolean;
  readonly defaultValue: string;
}

export interface BooleanParameter<Key extends string = string, Port extends string = string>
  extends ParameterCommon<Key, Port> {
  readonly type: "boolean";
  readonly defaultValue: boolean;
}

export type NodeParameter<Key extends string = string, Port extends string = string> =
  | SelectParameter<Key, Port>
  | NumericParameter<Key, Port>
  | TextParameter<Key, Port>
  | BooleanParameter<Key, Port>;

export interface InputProfile<Port extends string = string> {
  readonly id: string;
  readonly label: string;
  /** Ports that must be connected, or filled through a parameter that stands in for them. */
  readonly requiredPorts: readonly Port[];
  readonly optionalPorts: readonly Port[];
}

export interface NodeSafety {
  readonly gatedBy?: "enableNsfwNodes";
  readonly minAge?: number;
  readonly nsfw?: boolean;
}

export type AgentTask =
  | "image_generation"
  | "image_transformation"
  | "video_generation"
  | "video_transformation"
  | "audio_generation"
  | "text_generation"
  | "utility";

export interface VariantAgent {
  readonly task: AgentTask;
  readonly bestFor: readonly string[];
  readonly avoidWhen?: readonly string[];
  readonly promptHints?: readonly string[];
  readonly selectionPriority: number;
}

export type InputMode = "t2i" | "i2i" | "t2v" | "i2v" | "v2v" | "a2v" | "t2a" | "a2a" | "a2txt" | "txt2txt" | "i2txt";

export interface VariantCapabilities {
  readonly costTier: "low" | "medium" | "high";
  readonly qualityTier: "standard" | "high" | "premium";
  readonly speedTier: "fast" | "medium" | "slow";
  readonly inputModes: readonly InputMode[];
  readonly styleTags: readonly string[];
  readonly supports: readonly string[];
}

export interface VariantCompatibility<Port extends string = string, Key extends string = string> {
  /** Input ports the variant accepts; empty or absent means all. */
  readonly compatiblePortIds?: readonly Port[];
  /** Parameters the variant shows; empty or absent means all. */
  readonly compatibleParameterIds?: readonly Key[];
  /** Most ports the variant takes per dynamic group, by the group's port id. */
  readonly dynamicInputLimits?: Readonly<Partial<Record<Port, number>>>;
}

export interface NodeVariant<Id extends string = string, Port extends string = string, Key extends string = string> {
  readonly id: Id;
  readonly title: string;
  readonly description?: string;
  readonly executor: NodeExecutor;
  readonly agent: VariantAgent;
  readonly capabilities: VariantCapabilities;
  readonly compatibility?: VariantCompatibility<Port, Key>;
  readonly defaults?: Readonly<Partial<Record<Key, ParameterValue>>>;
  readonly safety?: NodeSafety;
}

export interface NodeUiHints<Output extends string = string> {
  /** Media height of a new node; the graph uses 156 when absent. */
  readonly defaultPreviewHeight?: number;
  readonly defaultPromptHeight?: number;
  readonly defaultWidth?: number;
  readonly icon: MediaKind;
  readonly primaryOutputPortId?: Output;
}

export type DefinitionId = `zuvi.${MediaKind}.${string}`;

export interface NodeDefinition<
  Id extends string = string,
  Input extends string = string,
  Output extends string = string,
  Key extends string = string,
  Variant extends string = string,
> {
  readonly id: Id;
  readonly category: NodeCategory;
  readonly title: string;
  readonly description: string;
  readonly family: string;
  readonly version: string;
  readonly outputKind: MediaKind;
  readonly inputProfiles: readonly InputProfile<Input>[];
  /** In display order. */
  readonly parameters: readonly NodeParameter<Key, Input>[];
  readonly ports: {
    readonly inputs: readonly NodePort<Input, InputPortRole>[];
    readonly outputs: readonly NodePort<Output, OutputPortRole>[];
  };
  readonly safety?: NodeSafety;
  readonly tags: readonly string[];
  readonly ui: NodeUiHints<Output>;
  /** The first variant is the fallback. */
  readonly variants: readonly NodeVariant<Variant, Input, Key>[];
}

export interface NodeTemplate {
  readonly templateType: string;
  readonly definitionId: string;
  readonly defaultVariantId?: string;
  /** Definition port id to the handle id the graph node shows instead. */
  readonly portAliases?: Readonly<Record<string, string>>;
}

export interface NodeTypePort {
  /** The handle id on the graph node. */
  readonly id: string;
  readonly kind: MediaKind;
  readonly label: string;
  readonly role: PortRole;
  readonly optional: boolean;
  readonly acceptedSource?: AcceptedSource;
  /** For a port of a dynamic group: the group's (aliased) id. */
  readonly dynamicGroupId?: string;
  /** 1-based. */
  readonly dynamicIndex?: number;
  readonly maxDynamicPorts?: number;
}

/** A parameter as a node type carries it: no role, a default of the view's own kind. */
export type NodeParameterView =
  | {
      readonly type: "select";
      readonly key: string;
      readonly label: string;
      readonly options: readonly ParameterOption[];
      readonly defaultValue: string | number;
    }
  | { readonly type: "boolean"; readonly key: string; readonly label: string; readonly defaultValue: boolean }
  | {
      readonly type: "number" | "slider";
      readonly key: string;
      readonly label: string;
      readonly min: number;
      readonly max: number;
      readonly step: number;
      readonly defaultValue: number | string;
    }
  | {
      readonly type: "text";
      readonly key: string;
      readonly label: string;
      readonly defaultValue: string;
      readonly multiline: boolean;
    };

/** The flattened, ready-to-draw record of one palette template. */
export interface NodeType {
  readonly type: string;
  readonly category: NodeCategory;
  readonly definitionId: string;
  readonly definitionVersion: string;
  readonly variantId?: string;
  readonly title: string;
  readonly description: string;
  readonly outputType: MediaKind;
  readonly executor: NodeExecutor;
  readonly inputProfileIds: readonly string[];
  readonly inputs: readonly NodeTypePort[];
  readonly outputs: readonly NodeTypePort[];
  readonly parameters: readonly NodeParameterView[];
  readonly nsfw: boolean;
  readonly styleTags: readonly string[];
}

export interface CameraPreset {
  readonly value: string;
  readonly label: string;
  /** How the camera moves. */
  readonly direction: string;
  /** What stays unchanged. */
  readonly hold: string;
}
