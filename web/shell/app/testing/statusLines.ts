// Test support: every text the status line is given, in order, as the status
// bar draws it in the language of that moment; and the line as it reads now.

import { translate } from "../../../i18n/i18n";
import { statusLineText, useStatusLineStore } from "../statusLineStore";
import { STATUS_MESSAGE_EVENT, statusMessageOf } from "../windowEvents";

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

/**
 * Every text put on the status line while no shell is mounted: set on the line
 * itself, or posted as a status-message event (which the shell would set).
 */
export function recordStatusPosts(): StatusLineRecord {
  const record = recordStatusLines();
  const onPost = (event: Event) => {
    const message = statusMessageOf(event);
    if (message !== null) record.lines.push(message);
  };
  window.addEventListener(STATUS_MESSAGE_EVENT, onPost);
  return {
    lines: record.lines,
    stop() {
      record.stop();
      window.removeEventListener(STATUS_MESSAGE_EVENT, onPost);
    },
  };
}
