// Named window events through which the studio's modules reach the shell
// without importing it: a status line text, and a request to open settings.

export const STATUS_MESSAGE_EVENT = "zuvi-studio:status-message";
export const SETTINGS_OPEN_EVENT = "zuvi-studio:settings-open";

export const settingsTabIds = ["user", "general", "storage", "appearance", "controls"] as const;
export type SettingsTabId = (typeof settingsTabIds)[number];

export interface StatusMessageDetail {
  message: string;
}

/** Puts a text on the studio's status line, shown as it is. */
export function postStatusMessage(message: string): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent<StatusMessageDetail>(STATUS_MESSAGE_EVENT, { detail: { message } }));
}

/**
 * Opens the settings dialog; with a tab id the dialog also switches to that
 * tab, without one it stays on the tab it showed last.
 */
export function openSettings(tab?: SettingsTabId): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent<SettingsTabId | null>(SETTINGS_OPEN_EVENT, { detail: tab ?? null }));
}

/** The text of a status-message event; null when it carries no usable text. */
export function statusMessageOf(event: Event): string | null {
  const detail: unknown = (event as CustomEvent<unknown>).detail;
  if (detail === null || typeof detail !== "object") return null;
  const { message } = detail as { message?: unknown };
  return typeof message === "string" && message !== "" ? message : null;
}
