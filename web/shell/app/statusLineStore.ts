// The studio's one status line: the last message wins, there is no history
// and no timeout. `setStatusLine` is its only writer; the status-message
// window event reaches it through the shell's listener.

import { create } from "zustand";

/** The status line's first text; the status bar shows it translated. */
export const INITIAL_STATUS_MESSAGE = "Ready";

export interface StatusLineState {
  message: string;
}

export const useStatusLineStore = create<StatusLineState>()(() => ({ message: INITIAL_STATUS_MESSAGE }));

export function setStatusLine(message: string): void {
  useStatusLineStore.setState({ message });
}

/** A failure as the status line shows it: an error's message, else the value as text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
