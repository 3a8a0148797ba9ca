// The node catalogue: the built-in, read-only description of every kind of
// node, and the pure lookups the graph, the Node Library, the Inspector,
// request resolution, task plans, pricing and the run flow read it through.

export * from "./types";
export { CAMERA_PRESETS, cameraPrompt } from "./cameraPresets";
export {
  defaultVariantOf,
  definitionsOfKind,
  findInputPort,
  findOutputPort,
  getNodeDefinition,
  getNodeVariant,
  isExternalExecutor,
  isNsfwNode,
  isNsfwSafety,
  isOfferedDefinition,
  listNodeDefinitions,
  offeredDefinitions,
  type DefinitionKindFilter,
} from "./catalogue";
export { activeInputProfile, hasParameterValue } from "./inputProfiles";
export { dynamicPortId, dynamicPortIndex, stripDynamicSuffix } from "./ports";
export {
  findNodeType,
  nodeTemplateFor,
  nodeTemplates,
  nodeTypeForDefinition,
  nodeTypeFromTemplate,
  nodeTypesFromTemplates,
  parameterView,
  portBaseId,
  templateForDefinition,
  templateForType,
} from "./nodeTypes";
export { nodePreviewMedia, type NodePreviewMedia } from "./previews";
export {
  localizedDefinitionDescription,
  localizedDefinitionTitle,
  localizedInputPortLabels,
  localizedInputProfileLabel,
  localizedInstanceDescription,
  localizedInstanceTitle,
  localizedNodeDescription,
  localizedNodeTitle,
  localizedOptionHint,
  localizedOptionLabel,
  localizedOutputPortLabel,
  localizedParameterLabel,
  localizedPortLabel,
  localizedVariantDescription,
  localizedVariantTitle,
  variantTitleStandsAlone,
  type LabelledPort,
  type NodeInstanceTexts,
  type Translator,
} from "./labels";
