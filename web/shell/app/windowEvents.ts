// Named window events through which the studio's modules reach the shell
// without importing it: a status line text, and a request to open settings.

import { translate } from "../../i18n/i18n";
import { isStatusText, statusLineText, type StatusMessage, type StatusText } from "./statusLineStore";

export const STATUS_MESSAGE_EVENT = "zuvi-studio:status-message";
export const SETTINGS_OPEN_EVENT = "zuvi-studio:settings-open";

export const settingsTabIds = ["user", "general", "storage", "appearance", "controls"] as const;
export type SettingsTabId = (typeof settingsTabIds)[number];

export interface StatusMessageDetail {
  /** The text in the language of the moment, for any listener. */
  message: string;
  /** The same as a key and its values, which the status line redraws in the current language. */
  text?: StatusText;
}

/** Puts a text on the studio's status line, shown as it is. */
export function postStatusMessage(message: string): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent<StatusMessageDetail>(STATUS_MESSAGE_EVENT, { detail: { message } }));
}

/** Puts an interface text on the studio's status line, kept by key so that a language switch redraws it. */
export function postStatusText(text: StatusText): void {
  if (typeof window === "undefined") return;
  const message = statusLineText(text, translate);
  window.dispatchEvent(new CustomEvent<StatusMessageDetail>(STATUS_MESSAGE_EVENT, { detail: { message, text } }));
}

/**
 * Opens the settings dialog; with a tab id the dialog also switches to that
 * tab, without one it stays on the tab it showed last.
 */
export function openSettings(tab?: SettingsTabId): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent<SettingsTabId | null>(SETTINGS_OPEN_EVENT, { detail: tab ?? null }));
}

/**
 * The message of a status-message event: its status text when it carries a
 * well-formed one, else its text; null when it carries no usable text.
 */
export function statusMessageOf(event: Event): StatusMessage | null {
  const detail: unknown = (event as CustomEvent<unknown>).detail;
  if (detail === null || typeof detail !== "object") return null;
  const { message, text } = detail as { message?: unknown; text?: unknown };
  if (typeof message !== "string" || message === "") return null;
  return isStatusText(text) ? text : message;
}
