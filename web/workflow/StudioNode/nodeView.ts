// What one node shows, derived afresh on every render from its record, the
// wires that touch it and the outputs of its run. Pure, so that the rules
// for titles, ports and boxes are tested without drawing anything.

import type { MediaKind } from "../../bridge";
import {
  getNodeDefinition,
  getNodeVariant,
  isRecoverableRunFailure,
  localizedInputPortLabels,
  localizedInstanceTitle,
  localizedOutputPortLabel,
  resolveParameters,
  type NodeType,
  type NodeTypePort,
  type Translator,
} from "../../generation";
import type { GraphEdge, GraphNode, NodeRun, OutputAsset, StudioNodeData, WorkflowDefaults } from "../../model";
import { DEFAULT_MEDIA_HEIGHT, DEFAULT_PROMPT_HEIGHT, DEFAULT_PROMPT_WIDTH, nodeTypeFor, visibleInputPorts } from "../nodeTypes";

export const PROMPT_WIDTH_LIMITS = { min: DEFAULT_PROMPT_WIDTH, max: 560 } as const;
export const PROMPT_HEIGHT_LIMITS = { min: DEFAULT_PROMPT_HEIGHT, max: 360 } as const;
export const MEDIA_HEIGHT_LIMITS = { min: 126, max: 520 } as const;
/** The node's padding and border around its boxes. */
export const NODE_FRAME_WIDTH = 22;
const FIRST_HANDLE_CENTRE = 62;
const HANDLE_SPACING = 24;

/** Vertical centre of the i-th input or output handle, from the node's top. */
export const handleCentre = (index: number): number => FIRST_HANDLE_CENTRE + HANDLE_SPACING * index;

const LOCAL_INPUT_KINDS: Readonly<Record<string, MediaKind>> = {
  "zuvi.image.input": "image",
  "zuvi.audio.input": "audio",
  "zuvi.video.input": "video",
};

const TEXT_LABELLED_DEFINITIONS: ReadonlySet<string> = new Set(["zuvi.text.chinese_variant_convert", "zuvi.text.input"]);
const DIRECT_INPUT_KINDS: ReadonlySet<string> = new Set(["audio", "image", "text", "video"]);

export const isRunning = (run: NodeRun | undefined): boolean => run?.status === "queued" || run?.status === "processing";

/** Ports that take a file straight from the desktop: any media port not reserved for a particular source. */
export const takesDirectInput = (port: Pick<NodeTypePort, "acceptedSource" | "kind">): boolean =>
  port.acceptedSource === undefined && DIRECT_INPUT_KINDS.has(port.kind);

const nonEmptyTrimmed = (text: unknown): string | undefined =>
  typeof text === "string" && text.trim() !== "" ? text.trim() : undefined;

/** The name an output gives the node made from it: where its metadata says it came from. */
export function sourceLabelOf(output: OutputAsset | undefined, note: string | undefined): string | undefined {
  if (output !== undefined) {
    const origin = nonEmptyTrimmed(output.meta?.split("/")[0]);
    if (origin !== undefined && origin.toLowerCase() !== "generated cache") return origin;
    const named = nonEmptyTrimmed(output.modelName) ?? nonEmptyTrimmed(output.name);
    if (named !== undefined) return named;
  }
  return nonEmptyTrimmed(note);
}

const RATIO_PATTERN = /^\s*(\d+(?:\.\d+)?|\.\d+)\s*:\s*(\d+(?:\.\d+)?|\.\d+)\s*$/;

/** "16:9" as the stylesheet writes a ratio ("16 / 9"); undefined for anything else. */
export function styleAspectRatio(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const match = RATIO_PATTERN.exec(value);
  if (match === null) return undefined;
  const [width, height] = [Number(match[1]), Number(match[2])];
  return width > 0 && height > 0 ? `${match[1]} / ${match[2]}` : undefined;
}

function parameterAspectRatio(data: StudioNodeData, workflowDefaults: WorkflowDefaults): string | undefined {
  const definition = data.definitionId === undefined ? undefined : getNodeDefinition(data.definitionId);
  if (definition === undefined) return undefined;
  const variant = data.variantId === undefined ? undefined : getNodeVariant(definition.id, data.variantId);
  const values = resolveParameters(definition, variant, data.parameters, workflowDefaults);
  const chosen = nonEmptyTrimmed(values.aspectRatio) !== undefined ? values.aspectRatio : values.size;
  return styleAspectRatio(chosen);
}

/** The prompt a node carries: its own text, else its type's default, else nothing. */
export function promptTextOf(data: Pick<StudioNodeData, "parameters">, nodeType: NodeType | undefined): string | undefined {
  const own = data.parameters.prompt;
  if (typeof own === "string") return own;
  const parameter = nodeType?.parameters.find((candidate) => candidate.type === "text" && candidate.key === "prompt");
  return parameter !== undefined && typeof parameter.defaultValue === "string" ? parameter.defaultValue : undefined;
}

/** The prompt of the text input node whose wire is the first into this node's ports. */
export function upstreamTextOf(nodes: readonly GraphNode[], edges: readonly GraphEdge[], nodeId: string): string | undefined {
  const edge = edges.find((candidate) => candidate.target === nodeId && typeof candidate.targetHandle === "string");
  const source = edge === undefined ? undefined : nodes.find((candidate) => candidate.id === edge.source);
  if (source?.data.definitionId !== "zuvi.text.input") return undefined;
  return promptTextOf(source.data, nodeTypeFor(source.data.templateType));
}

export interface NodeViewInput {
  id: string;
  data: StudioNodeData;
  /** Every edge whose source or target is this node (more do no harm). */
  edges: readonly GraphEdge[];
  /** The first output of the node's run, as the outputs store holds it. */
  firstRunOutput?: OutputAsset;
  /** For text output nodes: the prompt of the text input node wired into it. */
  upstreamText?: string;
  workflowDefaults: WorkflowDefaults;
  t: Translator;
}

export interface InputPortView {
  port: NodeTypePort;
  label: string;
  direct: boolean;
  /** The file placed on the port, when there is one. */
  bound?: OutputAsset;
  connected: boolean;
}

export interface OutputPortView {
  port: NodeTypePort;
  label: string;
  hasWires: boolean;
}

export interface NodeView {
  nodeType?: NodeType;
  title: string;
  category?: string;
  kindClass: string;
  inputs: InputPortView[];
  outputs: OutputPortView[];
  promptText: string;
  promptLabel: "text" | "prompt";
  running: boolean;
  localInputKind?: MediaKind;
  showLocalPicker: boolean;
  showPromptToggle: boolean;
  showPromptBox: boolean;
  showRunButton: boolean;
  showMedia: boolean;
  isInputOrOutput: boolean;
  note?: string;
  mediaAspectRatio?: string;
  fallbackText?: string;
  canSync: boolean;
  promptWidth: number;
  promptHeight: number;
  mediaHeight: number;
  width: number;
}

const sizeOr = (value: number | undefined, fallback: number): number =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : fallback;

export function nodeViewOf(input: NodeViewInput): NodeView {
  const { id, data, edges, t } = input;
  const nodeType = data.templateType === "" ? undefined : nodeTypeFor(data.templateType);
  const directAssets = data.directInputAssets ?? {};
  const directIds = Object.keys(directAssets).filter((portId) => (directAssets[portId]?.length ?? 0) > 0);
  const visible = visibleInputPorts(nodeType, id, edges, data.variantId, directIds);
  const incoming = new Set(edges.flatMap((edge) => (edge.target === id && typeof edge.targetHandle === "string" ? [edge.targetHandle] : [])));
  const outgoing = new Set(edges.flatMap((edge) => (edge.source === id && typeof edge.sourceHandle === "string" ? [edge.sourceHandle] : [])));
  const inputLabels = localizedInputPortLabels(t, visible);
  const inputs = visible.map((port, index) => ({
    port,
    label: inputLabels[index] ?? port.label,
    direct: takesDirectInput(port),
    bound: directAssets[port.id]?.[0],
    connected: incoming.has(port.id),
  }));
  const outputs = (nodeType?.outputs ?? []).map((port) => ({
    port,
    label: localizedOutputPortLabel(t, port),
    hasWires: outgoing.has(port.id),
  }));

  const category = data.category ?? nodeType?.category;
  const isInputOrOutput = category === "input" || category === "output";
  const run = data.run;
  const running = isRunning(run);
  const outputAssetInput =
    data.inputSource === "outputAsset" ||
    (category === "input" && (run?.outputAssetIds?.length ?? 0) > 0 && (run?.taskId ?? "").startsWith("output-drop-"));
  const sourceLabel = outputAssetInput ? sourceLabelOf(input.firstRunOutput, data.note) : undefined;
  const catalogueTitle =
    data.definitionId === undefined
      ? undefined
      : localizedInstanceTitle(t, {
          definitionId: data.definitionId,
          variantId: data.variantId ?? null,
          title: data.title ?? nodeType?.title ?? "",
          description: data.description ?? "",
        });
  const title = sourceLabel ?? nonEmptyTrimmed(catalogueTitle) ?? data.title ?? nodeType?.title ?? "";

  const localInputKind = data.definitionId === undefined ? undefined : LOCAL_INPUT_KINDS[data.definitionId];
  const hasPromptParameter = nodeType?.parameters.some((parameter) => parameter.type === "text" && parameter.key === "prompt") ?? false;
  const promptConnected = inputs.some(
    ({ port, bound, connected }) => port.kind === "text" && /prompt/i.test(port.id) && (connected || bound !== undefined),
  );
  const promptAvailable = hasPromptParameter && !promptConnected;
  const outputType = typeof data.outputType === "string" && data.outputType !== "" ? data.outputType : nodeType?.outputType;

  let fallbackText: string | undefined;
  if (data.definitionId === "zuvi.text.output") fallbackText = input.upstreamText;

  const promptWidth = Math.max(PROMPT_WIDTH_LIMITS.min, sizeOr(data.promptWidth, DEFAULT_PROMPT_WIDTH));
  return {
    nodeType,
    title,
    category,
    kindClass: category === "utility" ? "utility" : (outputType ?? "utility"),
    inputs,
    outputs,
    promptText: promptTextOf(data, nodeType) ?? data.description ?? "",
    promptLabel: data.definitionId !== undefined && TEXT_LABELLED_DEFINITIONS.has(data.definitionId) ? "text" : "prompt",
    running,
    localInputKind,
    showLocalPicker: localInputKind !== undefined && !outputAssetInput,
    showPromptToggle: promptAvailable && !isInputOrOutput,
    showPromptBox: promptAvailable && data.promptHidden !== true,
    showRunButton: !isInputOrOutput && !outputAssetInput,
    showMedia: data.definitionId !== "zuvi.text.input",
    isInputOrOutput,
    note: data.definitionId === "zuvi.audio.input" ? undefined : nonEmptyTrimmed(data.note),
    mediaAspectRatio:
      typeof data.mediaAspectRatio === "string" ? data.mediaAspectRatio : parameterAspectRatio(data, input.workflowDefaults),
    fallbackText,
    canSync: isRecoverableRunFailure(run) && nonEmptyTrimmed(run?.remoteTaskId) !== undefined,
    promptWidth,
    promptHeight: sizeOr(data.promptHeight, DEFAULT_PROMPT_HEIGHT),
    mediaHeight: sizeOr(data.mediaHeight, DEFAULT_MEDIA_HEIGHT),
    width: promptWidth + NODE_FRAME_WIDTH,
  };
}
