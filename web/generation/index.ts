// The generation subsystem as the other features see it.

export {
  defaultVariantOf,
  type DefinitionKindFilter,
  definitionsOfKind,
  getNodeDefinition,
  getNodeVariant,
  isExternalExecutor,
  isNsfwNode,
  listNodeDefinitions,
} from "./catalogue/catalogue";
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
  type Translator,
  variantTitleStandsAlone,
} from "./catalogue/labels";
export { findNodeType, nodeTemplateFor, nodeTypeForDefinition, nodeTypesFromTemplates, portBaseId } from "./catalogue/nodeTypes";
export { dynamicPortId, dynamicPortIndex } from "./catalogue/ports";
export { nodePreviewMedia, type NodePreviewMedia } from "./catalogue/previews";
export type {
  AcceptedSource,
  MediaKind,
  NodeDefinition,
  NodeExecutor,
  NodeParameterView,
  NodeType,
  NodeTypePort,
  NodeVariant,
  ParameterOption,
} from "./catalogue/types";
export { runNode, syncNodeTask } from "./nodeRunService/nodeRunService";
export { qwenImageSize } from "./plans/qwenImageSize";
export { connectGenerationPorts } from "./ports";
export { formatPrice } from "./pricing/format";
export { nodePrice, nodePriceRange } from "./pricing/prices";
export { pricingService, usePricingStore } from "./pricing/pricingStore";
export type { PriceEntry } from "./pricing/types";
export { recordClientTiming } from "./remoteRunner/remoteRunner";
export { outputAssetsForPort, outputMatchesPort, type OutputRecords } from "./request/outputPorts";
export { outputAssetText } from "./request/outputText";
export { resolveParameterDefault, resolveParameters } from "./request/parameters";
export { downloadPercent, runFailureNotice, runPresentation, taskStatusLabels, type TaskStatusLabels } from "./runs/presentation";
export {
  isRecoverableRunFailure,
  mergeRunUpdate,
  nodeRunSummary,
  type NodeRunSummary,
} from "./runs/records";
export { taskLogEntry, taskLogLiveList, type TaskLogUpdate, useTaskLogStore } from "./taskLog/taskLogStore";
