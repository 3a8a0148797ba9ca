// Reading JSON values from documents and the canvas, which may hold anything.

export { isPlainObject } from "../bridge";

export const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

/** Adds a member whose name comes from outside; "__proto__" stays an ordinary member. */
export function putMember(target: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}
