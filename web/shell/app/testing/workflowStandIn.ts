// Test support: a workflow service whose every operation is a mock.

import { vi } from "vitest";

import type { WorkflowService } from "../studioServices";

export function workflowStandIn(selected: { id: string; title: string } | null = null): WorkflowService {
  return {
    switchWorkflow: vi.fn(),
    closeWorkflowTab: vi.fn(),
    newWorkflowTab: vi.fn(),
    openWorkflowFromDisk: vi.fn(),
    saveActiveWorkflow: vi.fn(),
    saveActiveWorkflowAs: vi.fn(),
    hasUnsavedChanges: vi.fn(() => false),
    saveWorkflowTab: vi.fn(async () => true),
    runAllNodes: vi.fn(),
    selectedNode: () => selected,
    runNodePreview: vi.fn(),
    toggleNodePromptVisibility: vi.fn(),
    prepareActiveWorkflowFolder: vi.fn(async () => undefined),
    clearRecoverableRunErrors: vi.fn(() => 0),
  };
}
