// The open-workflows controller: the only road by which a workflow becomes
// active, opens, closes or is saved. Only the active workflow lives in the
// graph and timeline stores; every other tab keeps the graph and timeline it
// had when it was last collected.

import {
  getAppStorageSettings,
  lastPathSegment,
  openWorkflowPackage,
  pickWorkflowFile,
  pickWorkflowSavePath,
  saveWorkflowPackage,
  ensureWorkflowDraft,
  type ResolvedStorageSettings,
} from "../../bridge";
import type { TextKey } from "../../i18n";
import { translate } from "../../i18n/i18n";
import { setActiveWorkflowPath, setActiveWorkflowPathProvider, resolveActiveWorkflowPath } from "../../model";
import { STORAGE_SETTINGS_QUERY_KEY, collectSessionAssets, type WorkspaceSession } from "../../session";
import {
  ACTIVE_WORKFLOW_PATH_KEY,
  errorText,
  newWorkflowId,
  rememberActive,
  setStatusLine,
  statusText,
  studioQueryClient,
  uniqueName,
  useOpenWorkflowsStore,
  type OpenWorkflow,
  type StatusText,
} from "../../shell";
import { type Timeline } from "../../timeline";
import {
  buildWorkflowDocument,
  parseWorkflowDocument,
  validateWorkflowDocument,
  workflowDocumentText,
  type WorkflowGraph,
} from "../document";
import { useWorkflowGraphStore } from "../graphStore";
import { hasUnsavedChanges, workflowDigest } from "./changes";
import {
  draftWorkflowPath,
  emptyWorkflowGraph,
  openWorkflowRecord,
  titleFromWorkflowFile,
  untitledWorkflowTitle,
} from "./records";
import { workflowOutputs, workflowTimeline } from "../ports";

export const WORKFLOW_FILES_QUERY_KEY = "workflow-files";

/** Bumped by every draft step and every change of the active workflow: an older step's result is ignored. */
let draftGeneration = 0;

// Kept by key, so the status line follows a later language switch.
const status = (key: TextKey, values?: StatusText["values"]) => setStatusLine(statusText(key, values));

function activeEntry(): OpenWorkflow | undefined {
  const { workflows, activeWorkflowId } = useOpenWorkflowsStore.getState();
  return workflows.find((workflow) => workflow.id === activeWorkflowId);
}

function currentTimeline(): Timeline {
  return workflowTimeline().current();
}

/** A saved workflow's tab as its document now stands: unchanged until its graph or timeline is. */
function asOpened(workflow: OpenWorkflow): OpenWorkflow {
  if (workflow.path === null) return workflow;
  return { ...workflow, savedDigest: workflowDigest(workflow.graph, workflow.timeline, workflow.path) };
}

/** The tabs with the active one refreshed from the live stores, each with its draft path. */
export function collectOpenWorkflows(): OpenWorkflow[] {
  const { workflows, activeWorkflowId, draftPaths } = useOpenWorkflowsStore.getState();
  return workflows.map((workflow) => {
    const { storagePath: _previous, ...rest } = workflow;
    const draft = workflow.path === null ? draftPaths[workflow.id] : undefined;
    const collected: OpenWorkflow =
      workflow.id === activeWorkflowId
        ? { ...rest, graph: useWorkflowGraphStore.getState().exportWorkflowGraph(), timeline: currentTimeline() }
        : rest;
    return draft === undefined ? collected : { ...collected, storagePath: draft };
  });
}

/** Keeps the collected tabs, so that the active one's graph survives it leaving the stores. */
function collect(): OpenWorkflow[] {
  const workflows = collectOpenWorkflows();
  useOpenWorkflowsStore.setState({ workflows });
  return workflows;
}

/**
 * Publishes the path of a workflow that just became active. A draft step
 * still running for the previous one must neither answer waiting runs nor
 * publish its path later: those would write into the wrong folder.
 */
function publishActivePath(path: string | null): void {
  draftGeneration += 1;
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(path);
}

function activate(entry: OpenWorkflow, workflows: OpenWorkflow[]): void {
  useWorkflowGraphStore.getState().loadWorkflowGraph(entry.graph ?? emptyWorkflowGraph());
  workflowTimeline().load((entry.timeline as Timeline | null) ?? null);
  publishActivePath(entry.path);
  useOpenWorkflowsStore.setState({ workflows, activeWorkflowId: entry.id });
  rememberActive(entry);
}

export function switchWorkflow(id: string): void {
  const { activeWorkflowId, workflows: open } = useOpenWorkflowsStore.getState();
  if (id === activeWorkflowId || !open.some((workflow) => workflow.id === id)) return;
  const workflows = collect();
  const entry = workflows.find((workflow) => workflow.id === id);
  if (entry === undefined) return;
  activate(entry, workflows);
  status("appStatus.workflow.switched", { title: entry.title });
}

export function newWorkflowTab(): void {
  const workflows = collect();
  const title = uniqueName(
    workflows.map((workflow) => ({ name: workflow.title })),
    untitledWorkflowTitle(),
    untitledWorkflowTitle(),
  );
  const entry = openWorkflowRecord(newWorkflowId(), title, null, emptyWorkflowGraph());
  activate(entry, [...workflows, entry]);
  status("appStatus.workflow.newTabOpened");
}

export function closeWorkflowTab(id: string): void {
  const workflows = collect();
  const index = workflows.findIndex((workflow) => workflow.id === id);
  if (index < 0) return;
  if (workflows.length === 1) {
    const blank = openWorkflowRecord(newWorkflowId(), untitledWorkflowTitle(), null, emptyWorkflowGraph());
    activate(blank, [blank]);
    status("appStatus.workflow.lastReplaced");
    return;
  }
  const remaining = workflows.filter((workflow) => workflow.id !== id);
  // A closed draft keeps its folder on disk; only the tab's record goes.
  const draftPaths = { ...useOpenWorkflowsStore.getState().draftPaths };
  delete draftPaths[id];
  useOpenWorkflowsStore.setState({ draftPaths });
  if (id !== useOpenWorkflowsStore.getState().activeWorkflowId) {
    useOpenWorkflowsStore.setState({ workflows: remaining });
    status("appStatus.workflow.tabClosed");
    return;
  }
  const next = remaining[Math.min(index, remaining.length - 1)] as OpenWorkflow;
  activate(next, remaining);
  status("appStatus.workflow.closedActive", { title: next.title });
}

/** Opens a workflow document in a new tab, or switches to it when it is open; false on failure. */
export async function openWorkflowFile(path: string, name: string): Promise<boolean> {
  status("appStatus.workflow.loadingProjectWorkflow");
  const alreadyOpen = (candidate: string) =>
    useOpenWorkflowsStore.getState().workflows.find((workflow) => workflow.path !== null && workflow.path === candidate);
  const open = alreadyOpen(path);
  if (open !== undefined) {
    switchWorkflow(open.id);
    status("appStatus.workflow.alreadyOpen");
    return true;
  }
  try {
    const workflows = collect();
    const file = await openWorkflowPackage(path);
    // Paths are compared exactly: on this platform two spellings are two files.
    const answered = alreadyOpen(file.path);
    if (answered !== undefined) {
      switchWorkflow(answered.id);
      status("appStatus.workflow.alreadyOpen");
      return true;
    }
    const outputs = workflowOutputs();
    const parsed = parseWorkflowDocument(file.content, file.path, outputs.all());
    for (const asset of parsed.assets) outputs.add(asset);
    const graphs = useWorkflowGraphStore.getState();
    if (!graphs.loadWorkflowGraph(parsed.graph)) {
      // The stores still hold the workflow that was active; it stays so.
      status("appStatus.workflow.loadFailed");
      return false;
    }
    workflowTimeline().load(parsed.timeline ?? null);
    const title = titleFromWorkflowFile(file.name || lastPathSegment(name) || name);
    const entry = asOpened(openWorkflowRecord(newWorkflowId(), title, file.path, graphs.exportWorkflowGraph(), currentTimeline()));
    publishActivePath(entry.path);
    useOpenWorkflowsStore.setState({ workflows: [...workflows, entry], activeWorkflowId: entry.id });
    rememberActive(entry);
    status("appStatus.workflow.openedInNewTab");
    return true;
  } catch (error) {
    console.error("[Workflow] Project file load failed", error);
    status("appStatus.workflow.loadFailed");
    return false;
  }
}

export async function openWorkflowFromDialog(): Promise<void> {
  let path: string | null;
  try {
    path = await pickWorkflowFile();
  } catch (error) {
    setStatusLine(errorText(error));
    return;
  }
  if (path === null) return;
  await openWorkflowFile(path, lastPathSegment(path));
}

const isWaiting = (graph: WorkflowGraph) =>
  graph.nodes.some((node) => node.run?.status === "processing" || node.run?.status === "queued");

/** The save behind both Save and Save As; nothing changes unless the native save succeeds. Answers whether it did. */
async function saveTo(destination: string): Promise<boolean> {
  const store = useOpenWorkflowsStore;
  if (store.getState().savingWorkflow) return false;
  store.setState({ savingWorkflow: true });
  try {
    const source = await resolveActiveWorkflowPath();
    if (!source) throw new Error(translate("appStatus.workflow.saveFailed"));
    const graphs = useWorkflowGraphStore.getState();
    const graph = graphs.exportWorkflowGraph();
    if (source !== destination && isWaiting(graph)) throw new Error(translate("workflowDocs.waitForTasks"));
    const timeline = currentTimeline();
    const activeId = store.getState().activeWorkflowId;
    const { assets } = collectSessionAssets([{ id: activeId, graph }], activeId, workflowOutputs().all());
    const document = buildWorkflowDocument(graph, timeline, { workflowPath: source, assets });
    validateWorkflowDocument(document);
    const text = workflowDocumentText(document);
    const answer = await saveWorkflowPackage(source, destination, text);
    const title = titleFromWorkflowFile(lastPathSegment(answer));

    let savedGraph = graph;
    let savedTimeline = timeline;
    if (answer !== source) {
      // The copy's media now lie in the new folder: read the document back against it.
      const parsed = parseWorkflowDocument(text, answer);
      for (const asset of parsed.assets) workflowOutputs().add(asset);
      graphs.loadWorkflowGraph(parsed.graph);
      workflowTimeline().load(parsed.timeline ?? null);
      savedGraph = useWorkflowGraphStore.getState().exportWorkflowGraph();
      savedTimeline = currentTimeline();
    }

    // The draft is done with: a pending draft step must not publish it again.
    publishActivePath(answer);
    const { workflows, draftPaths } = store.getState();
    const saved = workflows.map((workflow): OpenWorkflow => {
      if (workflow.id !== activeId) return workflow;
      const { storagePath: _draft, ...rest } = workflow;
      return asOpened({ ...rest, path: answer, title, graph: savedGraph, timeline: savedTimeline });
    });
    const remainingDrafts = { ...draftPaths };
    delete remainingDrafts[activeId];
    store.setState({ workflows: saved, draftPaths: remainingDrafts });
    rememberActive(saved.find((workflow) => workflow.id === activeId));
    void studioQueryClient.invalidateQueries({ queryKey: [WORKFLOW_FILES_QUERY_KEY, answer] });
    status("appStatus.workflow.saved");
    return true;
  } catch (error) {
    setStatusLine(statusText("appStatus.workflow.saveFailed", undefined, errorText(error)));
    return false;
  } finally {
    store.setState({ savingWorkflow: false });
  }
}

function cachedStorageSettings(): ResolvedStorageSettings | undefined {
  return studioQueryClient.getQueryData<ResolvedStorageSettings>(STORAGE_SETTINGS_QUERY_KEY);
}

/** Save As; answers whether the workflow was saved (a cancelled dialog saves nothing). */
async function saveActiveAs(): Promise<boolean> {
  if (useOpenWorkflowsStore.getState().savingWorkflow) return false;
  const active = activeEntry();
  let destination: string | null;
  try {
    const settings = cachedStorageSettings() ?? (await getAppStorageSettings().catch(() => undefined));
    destination = await pickWorkflowSavePath(active?.title ?? untitledWorkflowTitle(), settings?.defaultWorkflowDir ?? null);
  } catch (error) {
    setStatusLine(errorText(error));
    return false;
  }
  if (destination === null) return false;
  return saveTo(destination);
}

/** Save: in place, or as Save As for a draft; answers whether the workflow was saved. */
async function saveActive(): Promise<boolean> {
  const path = activeEntry()?.path ?? null;
  return path === null ? saveActiveAs() : saveTo(path);
}

export async function saveActiveWorkflowAs(): Promise<void> {
  await saveActiveAs();
}

export async function saveActiveWorkflow(): Promise<void> {
  await saveActive();
}

/** Whether closing the tab would lose work, judged on its state this moment. */
export function workflowHasUnsavedChanges(id: string): boolean {
  const workflow = collectOpenWorkflows().find((candidate) => candidate.id === id);
  return workflow !== undefined && hasUnsavedChanges(workflow);
}

/**
 * Saves one tab as the toolbar's Save would: a tab that is not active is
 * made active for the save, and the one active before comes back once it
 * succeeded. Answers whether the tab was saved.
 */
export async function saveWorkflowTab(id: string): Promise<boolean> {
  const before = useOpenWorkflowsStore.getState().activeWorkflowId;
  if (!useOpenWorkflowsStore.getState().workflows.some((workflow) => workflow.id === id)) return false;
  if (id !== before) {
    switchWorkflow(id);
    // A draft's folder is published by the draft step, which the studio runs
    // only after the switch has been drawn; the save must not start before it.
    if (activeEntry()?.path === null) await prepareActiveWorkflowFolder(cachedStorageSettings()).catch(() => undefined);
  }
  const saved = await saveActive();
  if (saved && before !== id && useOpenWorkflowsStore.getState().activeWorkflowId === id) switchWorkflow(before);
  return saved;
}

// ---------------------------------------------------------------- drafts

const isReattachable = (status: unknown) => status === "queued" || status === "processing";

/**
 * Publishes where the active workflow lives: its saved document, or its
 * draft, made on disk first. Runs and saves wait for it through the provider.
 */
export async function prepareActiveWorkflowFolder(settings: ResolvedStorageSettings | undefined): Promise<void> {
  draftGeneration += 1;
  const generation = draftGeneration;
  const active = activeEntry();
  if (active === undefined) return;
  setActiveWorkflowPath(active.path);
  const task = (async (): Promise<string> => {
    if (active.path !== null) return active.path;
    const known = useOpenWorkflowsStore.getState().draftPaths[active.id];
    let draft = known ?? null;
    if (draft === null) {
      const resolved = settings ?? (await getAppStorageSettings());
      draft = draftWorkflowPath(resolved.defaultWorkflowDir, active.title, active.id);
    }
    if (draft === null) throw new Error(translate("workflowDocs.missingDirectory"));
    if (known === undefined) {
      const draftPaths = { ...useOpenWorkflowsStore.getState().draftPaths, [active.id]: draft };
      useOpenWorkflowsStore.setState({ draftPaths });
    }
    await ensureWorkflowDraft(draft);
    return draft;
  })();
  const answer = task.catch(() => null);
  setActiveWorkflowPathProvider(() => answer);

  let path: string;
  try {
    path = await task;
  } catch (error) {
    if (generation !== draftGeneration) return;
    throw error;
  }
  if (generation !== draftGeneration) return;
  // The draft is no longer on its way: the published path is the answer.
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(path);
  if (!useOpenWorkflowsStore.getState().sessionRestorePending) return;
  useOpenWorkflowsStore.setState({ sessionRestorePending: false });
  const graphs = useWorkflowGraphStore.getState();
  for (const node of graphs.nodes) {
    const run = node.data.run;
    if (run?.remoteTaskId && isReattachable(run.status)) graphs.syncNodeTask(node.id);
  }
}

// --------------------------------------------------------------- session

/** Puts a restored session's tabs in place, activates its active tab and asks for its runs to be re-attached. */
export function applyRestoredSession(session: WorkspaceSession): void {
  const store = useOpenWorkflowsStore;
  store.getState().applySession(session);
  const { workflows, activeWorkflowId } = store.getState();
  const active = workflows.find((workflow) => workflow.id === activeWorkflowId);
  if (active === undefined) return;
  activate(active, workflows);
  store.setState({ sessionRestorePending: true });
}

/** Without a session: reopens the workflow file saved last, in the one tab of a fresh start. */
export async function reopenLastWorkflow(isCurrent: () => boolean): Promise<void> {
  let remembered: string | null = null;
  try {
    remembered = window.localStorage.getItem(ACTIVE_WORKFLOW_PATH_KEY);
  } catch {
    remembered = null;
  }
  if (!remembered) return;
  const file = await openWorkflowPackage(remembered);
  const parsed = parseWorkflowDocument(file.content, file.path, workflowOutputs().all());
  if (!isCurrent()) return;
  const graphs = useWorkflowGraphStore.getState();
  if (!graphs.loadWorkflowGraph(parsed.graph)) throw new Error(`Workflow graph refused: ${file.path}`);
  for (const asset of parsed.assets) workflowOutputs().add(asset);
  workflowTimeline().load(parsed.timeline ?? null);
  const id = useOpenWorkflowsStore.getState().activeWorkflowId;
  const entry = asOpened(openWorkflowRecord(id, titleFromWorkflowFile(file.name), file.path, graphs.exportWorkflowGraph(), currentTimeline()));
  activate(entry, [entry]);
}
