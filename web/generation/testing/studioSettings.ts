// Generation's tests that change the studio settings connect the settings
// store for each test, as the composition root does.

import { useSettingsStore } from "../../shell";
import { connectPerTest } from "../../test/connectPerTest";
import { connectGenerationPorts } from "../ports";

export function connectStudioSettingsPerTest(): void {
  connectPerTest(() => connectGenerationPorts({ settings: () => useSettingsStore.getState() }));
}
