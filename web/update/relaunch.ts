// The restart after an installed update, loaded only when one is installed.

import { invokeCommand } from "../bridge";

export function relaunch(): Promise<void> {
  return invokeCommand<void>("plugin:process|restart");
}
