import type { InputProfile, NodeDefinition } from "./types";

/** Whether a parameter value counts as given: blank text and empty lists do not; 0 and false do. */
export function hasParameterValue(value: unknown): boolean {
  if (value === null || value === undefined) {
    return false;
  }
  if (typeof value === "string") {
    return value.trim().length > 0;
  }
  if (Array.isArray(value)) {
    return value.length > 0;
  }
  return true;
}

/**
 * The first profile, in declared order, whose required ports are all
 * satisfied: connected (by definition port id), or stood in for by a filled
 * parameter that names the port, as a typed prompt stands in for the prompt port.
 */
export function activeInputProfile(
  definition: NodeDefinition,
  connectedPortIds: Iterable<string>,
  parameters: Readonly<Record<string, unknown>> = {},
): InputProfile | undefined {
  const connected = new Set(connectedPortIds);
  const filled = (portId: string) =>
    definition.parameters.some(
      (parameter) =>
        parameter.inputPortId === portId &&
        Object.hasOwn(parameters, parameter.key) &&
        hasParameterValue(parameters[parameter.key]),
    );
  return definition.inputProfiles.find((profile) =>
    profile.requiredPorts.every((portId) => connected.has(portId) || filled(portId)),
  );
}
