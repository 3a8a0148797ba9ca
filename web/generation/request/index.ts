// Execution request resolution: what a node run is made of.

export { outputAssetsForPort, outputMatchesPort, type OutputRecords } from "./outputPorts";
export { outputAssetText } from "./outputText";
export { resolveParameterDefault, resolveParameters, type WorkflowDefaults } from "./parameters";
