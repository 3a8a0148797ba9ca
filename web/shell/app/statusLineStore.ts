// The studio's one status line: the last message wins, there is no history
// and no timeout. `setStatusLine` is its only writer; the status-message
// window event reaches it through the shell's listener.
//
// A message of the interface is kept as its key and values, not as the text
// of the moment, and drawn in the current language: switching the language
// redraws it. Texts that come from elsewhere (an error's message, a file
// name) are kept as they are.

import { create } from "zustand";

import type { TextKey, Translate } from "../../i18n";

/** A value of a status text; a nested status text is translated too (a mode's label, say). */
export type StatusValue = string | number | StatusText;

/** An interface text by key, with its placeholder values and an optional detail after a colon. */
export interface StatusText {
  readonly key: TextKey;
  readonly values?: Readonly<Record<string, StatusValue>>;
  /** Shown after the text as ": detail", as it is (an error's message). */
  readonly detail?: string;
}

/** What the status line holds: an interface text, or a text shown as it is. */
export type StatusMessage = string | StatusText;

/** The status line's first text. */
export const INITIAL_STATUS_MESSAGE: StatusMessage = statusText("statusBar.ready");

export interface StatusLineState {
  message: StatusMessage;
}

export const useStatusLineStore = create<StatusLineState>()(() => ({ message: INITIAL_STATUS_MESSAGE }));

export function setStatusLine(message: StatusMessage): void {
  useStatusLineStore.setState({ message });
}

/** A status text of `key`; it is translated each time it is drawn. */
export function statusText(key: TextKey, values?: StatusText["values"], detail?: string): StatusText {
  return { key, ...(values === undefined ? {} : { values }), ...(detail === undefined ? {} : { detail }) };
}

/** The message in the language of `t`. */
export function statusLineText(message: StatusMessage, t: Translate): string {
  if (typeof message === "string") return message;
  const values: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(message.values ?? {})) {
    values[name] = typeof value === "object" ? statusLineText(value, t) : value;
  }
  const text = t(message.key, values);
  return message.detail === undefined ? text : `${text}: ${message.detail}`;
}

/** A failure as the status line shows it: an error's message, else the value as text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * A failure whose own text says what went wrong and why (a command's
 * sentence, such as a reveal's "Failed to reveal '…': …"): logged with
 * `log` and shown on the status line as it is.
 */
export function reportFailure(log: string, error: unknown): void {
  console.error(log, error);
  setStatusLine(errorText(error));
}
