// A sync can be the first run after start-up: nothing has loaded the script
// dictionaries yet. Kept in a file of its own so that no earlier test in the
// same module graph has loaded them.

import { afterEach, expect, it, vi } from "vitest";

import { syncNodeTask } from "../generation/nodeRunService/nodeRunService";
import type { RunTarget, RunUpdate } from "../model";
import { createNodeData, nodeTypeFor } from "../workflow";

afterEach(() => {
  vi.unstubAllGlobals();
});

it("builds the plan of a speech node with its prompt in Simplified Chinese when it syncs before any other run", async () => {
  // The poll that follows is not under test: its requests never answer.
  vi.stubGlobal("fetch", () => new Promise(() => undefined));
  const type = nodeTypeFor("index_tts_2_vector");
  if (!type) throw new Error("no speech node type");
  const made = createNodeData(type, { x: 0, y: 0 });
  const node = {
    ...made,
    id: "speech",
    data: {
      ...made.data,
      parameters: { ...made.data.parameters, prompt: "漢字" },
      run: { status: "processing" as const, remoteTaskId: "task-speech", progress: 40, taskId: "old" },
    },
  };
  const target: RunTarget = { node, nodes: [node], edges: [], workflowPath: "/w/A/A.zvw", workflowDefaults: {} };
  const first = new Promise<RunUpdate>((resolve) => {
    syncNodeTask(target, { onUpdate: resolve, onError: resolve });
  });
  const update = await first;
  expect(update.run).toMatchObject({ status: "processing", remoteStatus: "SYNCING", remoteTaskId: "task-speech", progress: 40 });
  expect(update.taskPlan?.executorKind).toBe("zuviTask");
  expect(JSON.stringify(update.taskPlan?.create?.body)).toContain("汉字");
});
