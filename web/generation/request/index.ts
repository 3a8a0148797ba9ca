// Execution request resolution: what a node run is made of.

export { DIRECT_INPUT_DEFINITION_ID, resolveInputBindings } from "./bindings";
export {
  conversionTargetLanguage,
  convertChineseVariant,
  loadChineseConversion,
  normalizeConversionDirection,
  type ConversionDirection,
} from "./chineseVariant";
export { outputAssetsForPort, outputMatchesPort, type OutputRecords } from "./outputPorts";
export { outputAssetText } from "./outputText";
export { resolveParameterDefault, resolveParameters, type WorkflowDefaults } from "./parameters";
export { effectiveWorkflowDefaults, newRequestId, resolveExecutionRequest } from "./resolve";
export type { EffectiveWorkflowDefaults, ExecutionRequest, InputBinding, RequestEdge, RequestNode } from "./types";
export { isBlockingWarning, requestWarnings } from "./warnings";
