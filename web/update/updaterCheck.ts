// The updater's check, loaded only when the first check runs: most sessions
// never open the account menu.

import { invokeCommand, isPlainObject } from "../bridge";
import type { StudioUpdate, UpdateCheckOptions } from "./studioUpdate";

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);

function updateFrom(answer: Record<string, unknown>): StudioUpdate {
  const { rid, version } = answer;
  if (typeof rid !== "number" || !Number.isInteger(rid) || typeof version !== "string") {
    throw new Error("The updater answered an unreadable update.");
  }
  return {
    rid,
    available: answer.available === true,
    currentVersion: text(answer.currentVersion) ?? "",
    version,
    date: text(answer.date),
    body: text(answer.body),
    rawJson: isPlainObject(answer.rawJson) ? answer.rawJson : {},
    close: () => invokeCommand<void>("plugin:resources|close", { rid }),
  };
}

/** Asks the window shell's updater; null when no newer version is offered. */
export async function check(options: UpdateCheckOptions = {}): Promise<StudioUpdate | null> {
  const args: Record<string, unknown> = {};
  // The browser's header list writes the names in lower case, as the server sees them.
  if (options.headers !== undefined) args.headers = [...new Headers(options.headers)];
  if (options.timeout !== undefined) args.timeout = options.timeout;
  const answer = await invokeCommand<unknown>("plugin:updater|check", args);
  if (answer === null || answer === undefined) return null;
  if (!isPlainObject(answer)) throw new Error("The updater answered an unreadable update.");
  return updateFrom(answer);
}
