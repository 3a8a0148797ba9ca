// The generation subsystem as the other features see it.

export * from "./catalogue";
export * from "./plans";
export * from "./pricing";
export * from "./request";
export * from "./runs";
export * from "./taskClient";
export * from "./taskLog";
export * from "./remoteRunner";
export * from "./nodeRunService";
export { connectGenerationPorts, type GenerationPorts } from "./ports";
