// Test support: every text the status line is given, in order.

import { useStatusLineStore } from "../statusLineStore";

export interface StatusLineRecord {
  readonly lines: string[];
  stop(): void;
}

export function recordStatusLines(): StatusLineRecord {
  const lines: string[] = [];
  const stop = useStatusLineStore.subscribe((state) => lines.push(state.message));
  return { lines, stop };
}
