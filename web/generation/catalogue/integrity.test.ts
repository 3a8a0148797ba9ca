// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  isNsfwNode,
  isOfferedDefinition,
  listNodeDefinitions,
  nodeTemplates,
  nodeTypesFromTemplates,
  type NodeDefinition,
  type NodeParameter,
  type ParameterValue,
} from "./index";
import { BUILT_IN_DEFINITIONS } from "./definitions";

const PALETTE = [
  "qwen_image_2_1",
  "minimax_h3",
  "image_input",
  "image_output",
  "audio_input",
  "audio_output",
  "video_input",
  "video_output",
  "text_input",
  "text_output",
  "index_tts_2_vector",
  "index_tts_2_audio",
  "longcat_tts",
  "qwen3_asr",
  "suno_music",
  "suno_cover",
  "suno_add_vocals",
  "suno_sound_effect",
  "suno_stem_split",
  "grok_translate",
  "grok_4_3",
  "gpt_5_5",
  "chinese_variant_convert",
  "text_to_image",
  "qwen_image_edit_2511",
  "external_image",
  "image_to_video",
  "dual_frame_to_video",
  "seedance_video",
  "happyhorse_video",
  "grok_imagine_video",
  "veo3_generate_video",
  "veo3_edit_video",
];

const NSFW_DEFINITIONS = [
  "zuvi.image.qwen_image_2_1",
  "zuvi.image.text_to_image",
  "zuvi.image.qwen_image_edit_2511",
  "zuvi.video.minimax_h3",
  "zuvi.video.image_to_video",
];

/** Whether a value can stand as a parameter's value: an option of a select, a value of its kind otherwise. */
function fitsParameter(parameter: NodeParameter, value: ParameterValue): boolean {
  switch (parameter.type) {
    case "select":
      return parameter.options.some((option) => option.value === String(value));
    case "boolean":
      return typeof value === "boolean";
    case "text":
      return typeof value === "string";
    default:
      return value === "" || (typeof value === "number" && value >= parameter.min && value <= parameter.max);
  }
}

function integrityProblems(definitions: readonly NodeDefinition[]): string[] {
  const problems: string[] = [];
  const report = (where: string, what: string) => problems.push(`${where}: ${what}`);
  const byId = new Map(definitions.map((definition) => [definition.id, definition]));
  const variantIds = new Set<string>();

  for (const definition of definitions) {
    const where = definition.id;
    const inputs = new Map(definition.ports.inputs.map((port) => [port.id, port]));
    const outputs = new Set(definition.ports.outputs.map((port) => port.id));
    const parameters = new Map(definition.parameters.map((parameter) => [parameter.key, parameter]));
    if (inputs.size !== definition.ports.inputs.length) report(where, "input port ids repeat");
    if (outputs.size !== definition.ports.outputs.length) report(where, "output port ids repeat");
    if (parameters.size !== definition.parameters.length) report(where, "parameter keys repeat");
    if (!isOfferedDefinition(definition)) report(where, "not offered");
    if (definition.ui.primaryOutputPortId !== undefined && !outputs.has(definition.ui.primaryOutputPortId)) {
      report(where, `primary output ${definition.ui.primaryOutputPortId}`);
    }
    for (const port of definition.ports.inputs) {
      if (port.dynamic !== undefined && (port.maxConnections !== port.dynamic.max || port.multiple !== true)) {
        report(where, `dynamic port ${port.id} marks`);
      }
    }
    for (const parameter of definition.parameters) {
      if (parameter.inputPortId !== undefined && !inputs.has(parameter.inputPortId)) {
        report(where, `parameter ${parameter.key} stands in for ${parameter.inputPortId}`);
      }
      if (!fitsParameter(parameter, parameter.defaultValue)) report(where, `default of ${parameter.key}`);
    }
    for (const profile of definition.inputProfiles) {
      for (const port of [...profile.requiredPorts, ...profile.optionalPorts]) {
        if (!inputs.has(port)) report(where, `profile ${profile.id} names ${port}`);
      }
    }
    const nsfwExpected = NSFW_DEFINITIONS.includes(definition.id);
    if (isNsfwNode(definition) !== nsfwExpected) report(where, "NSFW mark");
    for (const variant of definition.variants) {
      const at = `${where} / ${variant.id}`;
      if (variantIds.has(variant.id)) report(at, "variant id repeats");
      variantIds.add(variant.id);
      if (isNsfwNode({ ...definition, safety: undefined }, variant) !== nsfwExpected) report(at, "NSFW mark");
      const { compatiblePortIds = [], compatibleParameterIds = [], dynamicInputLimits = {} } = variant.compatibility ?? {};
      for (const port of compatiblePortIds) if (!inputs.has(port)) report(at, `compatible port ${port}`);
      for (const key of compatibleParameterIds) if (!parameters.has(key)) report(at, `compatible parameter ${key}`);
      for (const [port, limit] of Object.entries(dynamicInputLimits)) {
        const group = inputs.get(port)?.dynamic;
        if (group === undefined || limit === undefined || limit < 1 || limit > group.max) report(at, `limit of ${port}`);
      }
      for (const [key, value] of Object.entries(variant.defaults ?? {})) {
        const parameter = parameters.get(key);
        if (parameter === undefined || value === undefined || !fitsParameter(parameter, value)) report(at, `default of ${key}`);
      }
      const priority = variant.agent.selectionPriority;
      if (priority < 55 || priority > 75 || variant.agent.bestFor.length === 0) report(at, "agent record");
    }
  }

  const templateTypes = new Set<string>();
  for (const template of nodeTemplates()) {
    const where = `template ${template.templateType}`;
    if (templateTypes.has(template.templateType)) report(where, "type repeats");
    templateTypes.add(template.templateType);
    const definition = byId.get(template.definitionId);
    if (definition === undefined) {
      report(where, `definition ${template.definitionId}`);
      continue;
    }
    const variant = template.defaultVariantId;
    if (variant !== undefined && !definition.variants.some((entry) => entry.id === variant)) report(where, `variant ${variant}`);
    if (variant === undefined && definition.variants.length > 0) report(where, "no default variant");
    for (const port of Object.keys(template.portAliases ?? {})) {
      if (!definition.ports.inputs.some((entry) => entry.id === port)) report(where, `alias of ${port}`);
    }
  }
  return problems;
}

describe("built-in catalogue", () => {
  it("names only ports, parameters, variants and definitions that exist, in the palette's order", () => {
    const definitions = listNodeDefinitions();
    expect(definitions).toEqual(BUILT_IN_DEFINITIONS);
    expect(definitions).toHaveLength(32);
    expect(definitions.flatMap((definition) => definition.variants)).toHaveLength(31);
    expect(nodeTypesFromTemplates().map((nodeType) => nodeType.type)).toEqual(PALETTE);
    expect(integrityProblems(definitions)).toEqual([]);
  });

  it("reports a table that names something missing", () => {
    const [first] = listNodeDefinitions("video");
    if (first === undefined) throw new Error("no video definitions");
    const [variant] = first.variants;
    if (variant === undefined) throw new Error("no variant");
    const broken: NodeDefinition = {
      ...first,
      variants: [{ ...variant, compatibility: { compatiblePortIds: ["sourceImage"] }, defaults: { resolution: "8k" } }],
    };
    const definitions = listNodeDefinitions().map((definition) => (definition === first ? broken : definition));
    expect(integrityProblems(definitions)).toEqual([
      "zuvi.video.minimax_h3 / minimax.h3.nsfw: compatible port sourceImage",
      "zuvi.video.minimax_h3 / minimax.h3.nsfw: default of resolution",
    ]);
  });
});
