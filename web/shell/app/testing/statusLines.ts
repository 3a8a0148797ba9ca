// Test support: every text the status line is given, in order, as the status
// bar draws it in the language of that moment; and the line as it reads now.

import { translate } from "../../../i18n/i18n";
import { statusLineText, useStatusLineStore } from "../statusLineStore";

export interface StatusLineRecord {
  readonly lines: string[];
  stop(): void;
}

export function recordStatusLines(): StatusLineRecord {
  const lines: string[] = [];
  const stop = useStatusLineStore.subscribe((state) => lines.push(statusLineText(state.message, translate)));
  return { lines, stop };
}

/** The status line's message in the current language. */
export function currentStatusLine(): string {
  return statusLineText(useStatusLineStore.getState().message, translate);
}
