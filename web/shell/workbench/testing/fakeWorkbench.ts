// Test support: a workbench handle whose every call is a mock, showing the
// node mode's built-in layout, for the chrome that drives the workbench.

import { createRef, type RefObject } from "react";
import { vi } from "vitest";
import { builtInLayout } from "../layoutModel";
import type { WorkbenchHandle } from "../Workbench";

export function fakeWorkbench(): RefObject<WorkbenchHandle | null> & { current: WorkbenchHandle } {
  const ref = createRef<WorkbenchHandle>() as RefObject<WorkbenchHandle | null> & { current: WorkbenchHandle };
  ref.current = {
    showModeLayout: vi.fn(),
    resetToModePreset: vi.fn(),
    applyLayoutModel: vi.fn(),
    getLayoutModel: vi.fn(() => builtInLayout("node", [], null)),
    flushPendingWrites: vi.fn(),
  };
  return ref;
}
