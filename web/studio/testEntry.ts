// The page's door for end-to-end tests: front-end functions called by name in
// the real window. It exists only in builds with test hooks, where the host
// says so in its injected configuration; a release build never has it.

import { hostConfig } from "../bridge";
import { useTaskLogStore, type NodeRunSummary, type TaskLogUpdate } from "../generation";
import { getActiveWorkflowPath, type NodeRun, notifyProjectOutputWritten, setActiveWorkflowPath } from "../model";
import {
  cacheCloudThumbnail,
  downloadOutputFrames,
  fetchOutputMedia,
  importDroppedFiles,
  loadCloudOutputs,
  localizeOutputMedia,
  outputAssetsFromRemoteTask,
  persistGeneratedOutput,
  persistLocalTextOutput,
  persistMockOutput,
  prepareRemoteInputs,
  readOutputMetadataForMedia,
  refreshWorkflowOutputs,
  useCloudOutputsStore,
  useOutputsStore,
} from "../outputs";
import { OUTPUT_ACTIONS, type OutputAction } from "../outputs/OutputsPanel/outputActions";
import { createSessionWriter, encodeWorkspaceSession, type WorkspaceSession } from "../session";
import { useTimelineStore } from "../timeline";
import { useOpenWorkflowsStore, useSettingsStore } from "../shell";
import { nodeTypeFor, useWorkflowGraphStore } from "../workflow";
import { canvasViewport, setCanvasViewport } from "../workflow/canvas/canvasViewport";

type TestFunction = (...args: never[]) => unknown;

/** Module name → its functions; each later feature adds its own entry. */
export type TestEntryModules = Readonly<Record<string, Readonly<Record<string, TestFunction>>>>;

export const TEST_ENTRY_MODULES: TestEntryModules = {
  workflow: {
    getActiveWorkflowPath,
    setActiveWorkflowPath,
    /** The shown canvas's pan and zoom, and placing it exactly. */
    viewport: canvasViewport,
    setViewport: setCanvasViewport,
    /** An edit as the canvas makes it: a node of a catalogue template added to the active graph. */
    addNode: (templateType: string) => {
      const nodeType = nodeTypeFor(templateType);
      if (nodeType === undefined) throw new Error(`No node type ${templateType}`);
      useWorkflowGraphStore.getState().addNodeFromTemplate(nodeType);
      return useWorkflowGraphStore.getState().nodes.length;
    },
    /** Replaces the active graph by a document's graph, as opening a workflow does. */
    loadGraph: (graph: unknown) => {
      if (!useWorkflowGraphStore.getState().loadWorkflowGraph(graph)) throw new Error("The graph was refused");
      return useWorkflowGraphStore.getState().nodes.length;
    },
    /** The active graph as plain data: what each node is, where it stands, and what each wire joins. */
    graph: () => {
      const { nodes, edges } = useWorkflowGraphStore.getState();
      return {
        nodes: nodes.map(({ id, position, selected, data }) => ({
          id,
          templateType: data.templateType,
          definitionId: data.definitionId ?? null,
          variantId: data.variantId ?? null,
          x: position.x,
          y: position.y,
          selected: selected === true,
        })),
        edges: edges.map(({ source, sourceHandle, target, targetHandle }) => ({ source, sourceHandle, target, targetHandle })),
      };
    },
    /** The open tabs as plain data, and the active graph's node ids. */
    openState: () => {
      const { workflows, activeWorkflowId, draftPaths } = useOpenWorkflowsStore.getState();
      return {
        tabs: workflows.map(({ id, title, path }) => ({ id, title, path })),
        activeWorkflowId,
        draftPaths,
        nodeIds: useWorkflowGraphStore.getState().nodes.map((node) => node.id),
      };
    },
  },
  settings: {
    /** The interface language, as the settings dialog sets it. */
    setLanguage: (language: string) => useSettingsStore.getState().setLanguage(language),
  },
  session: {
    /**
     * Times `runs` autosave flushes of the given session, each of a text that
     * differs from the last one written; answers each flush in milliseconds.
     */
    timeFlushes: async (session: WorkspaceSession, runs: number) => {
      let round = 0;
      const writer = createSessionWriter(() => ({ ...session, activeWorkflowId: `${session.activeWorkflowId}-${round}` }));
      const times: number[] = [];
      for (; round < runs; round += 1) {
        const start = performance.now();
        await writer.flush();
        times.push(performance.now() - start);
      }
      return times;
    },
    /**
     * Times `runs` encodes in a row of the given session as the autosave
     * makes them; answers the milliseconds of all of them (the page's clock is
     * too coarse to time one encode well).
     */
    timeEncodes: (session: WorkspaceSession, runs: number) => {
      const start = performance.now();
      for (let round = 0; round < runs; round += 1) encodeWorkspaceSession(session);
      return performance.now() - start;
    },
  },
  taskLog: {
    /** A run as the graph store records it: its start, then each update. */
    recordStart: (summary: NodeRunSummary, run: NodeRun) => useTaskLogStore.getState().recordStart(summary, run),
    recordUpdate: (summary: NodeRunSummary, update: TaskLogUpdate) => useTaskLogStore.getState().recordUpdate(summary, update),
    entries: () => useTaskLogStore.getState().entries,
  },
  timeline: {
    /** The store's data, without its actions. */
    state: () => {
      const { timeline, selectedClipId, selectedClipIds, undoStack, redoStack } = useTimelineStore.getState();
      return { timeline, selectedClipId, selectedClipIds, undoSteps: undoStack.length, redoSteps: redoStack.length };
    },
    loadTimeline: (timeline?: unknown) => useTimelineStore.getState().loadTimeline(timeline),
    exportTimeline: () => useTimelineStore.getState().exportTimeline(),
    /** Any store action by name, as the editor would call it. */
    act: (action: string, ...args: unknown[]) => {
      const member = (useTimelineStore.getState() as unknown as Record<string, unknown>)[action];
      if (typeof member !== "function") throw new Error(`No timeline action ${action}`);
      return (member as (...values: unknown[]) => unknown)(...args) ?? null;
    },
  },
  outputs: {
    /** The store's data, without its actions (which do not cross to the test). */
    state: () => {
      const { outputs, localOutputIds, selectedOutput, selectedOutputId } = useOutputsStore.getState();
      return { outputs, localOutputIds, selectedOutput, selectedOutputId };
    },
    /** The cloud lists, their owner and retention (the store holds data only). */
    cloudState: () => useCloudOutputsStore.getState(),
    /** Says a file was stored into a workflow, as every writer of one does: the panels that list files read again. */
    announceWritten: (path: string) => notifyProjectOutputWritten(path),
    addOutput: (record: Parameters<ReturnType<typeof useOutputsStore.getState>["addOutput"]>[0]) =>
      useOutputsStore.getState().addOutput(record),
    /** An action of an output's context menu, as the menu runs it on the record of that id. */
    runAction: async (action: OutputAction, outputId: string) => {
      const record = useOutputsStore.getState().outputs.find((output) => output.id === outputId);
      if (record === undefined) throw new Error(`No output ${outputId}`);
      await OUTPUT_ACTIONS[action](record);
    },
    downloadOutputFrames,
    cacheCloudThumbnail,
    fetchOutputMedia,
    importDroppedFiles,
    loadCloudOutputs,
    localizeOutputMedia,
    outputAssetsFromRemoteTask,
    persistGeneratedOutput,
    persistLocalTextOutput,
    persistMockOutput,
    /** A run's inputs made remote, as the run flow does before it builds a task plan. */
    prepareRemoteInputs,
    readOutputMetadataForMedia,
    refreshWorkflowOutputs,
  },
};

export interface StudioTestEntry {
  /** Every "module.function" name that `call` takes. */
  names(): string[];
  /** Calls a function by "module.function"; a failure rejects with its message text. */
  call(name: string, ...args: unknown[]): Promise<unknown>;
}

declare global {
  interface Window {
    __ZUVI_TEST__?: StudioTestEntry;
  }
}

export function createTestEntry(modules: TestEntryModules): StudioTestEntry {
  const functions = new Map<string, TestFunction>();
  for (const [module, members] of Object.entries(modules)) {
    for (const [name, fn] of Object.entries(members)) functions.set(`${module}.${name}`, fn);
  }
  return {
    names: () => [...functions.keys()].sort(),
    async call(name, ...args) {
      const fn = functions.get(name);
      if (fn === undefined) throw `No test function ${name}`;
      try {
        return await (fn as (...values: unknown[]) => unknown)(...args);
      } catch (error) {
        // Error objects do not survive the trip to the driver; their text does.
        throw error instanceof Error ? error.message : error;
      }
    },
  };
}

/** Installs the entry when the host runs a build with test hooks; answers whether it did. */
export function installTestEntry(modules: TestEntryModules = TEST_ENTRY_MODULES): boolean {
  if (hostConfig()?.testBuild !== true) return false;
  window.__ZUVI_TEST__ = createTestEntry(modules);
  return true;
}
