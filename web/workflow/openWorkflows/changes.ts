// Whether an open workflow holds changes that its document does not: the
// document's graph and timeline as the next save would write them, compared
// with the same taken when the workflow was last opened or saved. What is
// compared is a digest, so the session file can carry it across restarts.

import { useOpenWorkflowsStore, type OpenWorkflow } from "../../shell";
import { createTimeline, useTimelineStore, type Timeline } from "../../timeline";
import { buildWorkflowDocument, type WorkflowGraph } from "../document";
import { useWorkflowGraphStore } from "../graphStore";
import { emptyWorkflowGraph } from "./records";

/** Timeline members that move without the work changing: where the playhead stands and when anything happened. */
const UNSAVED_TIMELINE_MEMBERS = ["playheadFrame", "playheadSeconds", "createdAt", "updatedAt"] as const;

/** JSON text of a value with the members of every object in key order, so that equal data gives equal text. */
function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map((item) => (item === undefined ? "null" : canonicalJson(item))).join(",")}]`;
  if (value === null || typeof value !== "object") return JSON.stringify(value) ?? "null";
  const members = Object.keys(value)
    .sort()
    .flatMap((key) => {
      const member = (value as Record<string, unknown>)[key];
      return member === undefined || typeof member === "function" ? [] : [`${JSON.stringify(key)}:${canonicalJson(member)}`];
    });
  return `{${members.join(",")}}`;
}

/** A 53-bit digest of a text, as 14 hex digits. */
function textDigest(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    h1 = Math.imul(h1 ^ code, 2654435761);
    h2 = Math.imul(h2 ^ code, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(16).padStart(14, "0");
}

function comparedTimeline(timeline: unknown): Timeline {
  // A workflow without a timeline gets a new one when it becomes active.
  const whole = (timeline as Timeline | null | undefined) ?? createTimeline(new Date(0));
  const kept: Record<string, unknown> = { ...whole };
  for (const member of UNSAVED_TIMELINE_MEMBERS) delete kept[member];
  return kept as unknown as Timeline;
}

/** The digest of what a save of this graph and timeline to this document would write, its time of saving aside. */
export function workflowDigest(graph: unknown, timeline: unknown, path: string): string {
  const document = buildWorkflowDocument((graph as WorkflowGraph | null) ?? emptyWorkflowGraph(), comparedTimeline(timeline), {
    workflowPath: path,
  });
  return textDigest(canonicalJson({ graph: document.graph, timeline: document.timeline }));
}

/** Whether a never-saved workflow holds anything: a node, a wire or a clip. */
function hasContent(workflow: OpenWorkflow): boolean {
  const graph = workflow.graph as Partial<WorkflowGraph> | null;
  if ((graph?.nodes?.length ?? 0) > 0 || (graph?.edges?.length ?? 0) > 0) return true;
  const timeline = workflow.timeline as Partial<Timeline> | null;
  return (timeline?.tracks ?? []).some((track) => track.clips.length > 0) || (timeline?.directorClips?.length ?? 0) > 0;
}

// The digest of a tab that is not active changes only with its graph, so it is worked out once per graph.
const digestsByGraph = new WeakMap<object, { timeline: unknown; path: string; digest: string }>();

function currentDigest(workflow: OpenWorkflow & { path: string }): string {
  const graph = workflow.graph;
  const known = graph === null ? undefined : digestsByGraph.get(graph);
  if (known !== undefined && known.timeline === workflow.timeline && known.path === workflow.path) return known.digest;
  const digest = workflowDigest(graph, workflow.timeline, workflow.path);
  if (graph !== null) digestsByGraph.set(graph, { timeline: workflow.timeline, path: workflow.path, digest });
  return digest;
}

/**
 * Whether closing this tab would lose work: a draft that holds anything, or
 * a saved workflow whose document would change on saving. A saved tab whose
 * state when opened is unknown counts as unchanged.
 */
export function hasUnsavedChanges(workflow: OpenWorkflow): boolean {
  if (workflow.path === null) return hasContent(workflow);
  if (workflow.savedDigest === undefined) return false;
  return currentDigest({ ...workflow, path: workflow.path }) !== workflow.savedDigest;
}

/** The ids of the given tabs that hold unsaved changes, in tab order. */
export function unsavedWorkflowIds(workflows: readonly OpenWorkflow[]): string[] {
  return workflows.filter(hasUnsavedChanges).map((workflow) => workflow.id);
}

const sameIds = (a: readonly string[], b: readonly string[]): boolean => a.length === b.length && a.every((id, index) => id === b[index]);

/**
 * How long after the first edit of a run the marks are brought up to date:
 * edits within that time (a node dragged across the canvas) share one
 * comparison, and a long burst is still marked every interval.
 */
export const UNSAVED_MARK_DELAY_MS = 200;

/**
 * Keeps the open-workflows store's list of tabs with unsaved changes
 * current while the studio lives: after every edit of the active graph or
 * timeline, and every change of the tabs. Answers its removal.
 */
export function trackUnsavedChanges(collect: () => OpenWorkflow[]): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const update = () => {
    timer = undefined;
    const ids = unsavedWorkflowIds(collect());
    if (!sameIds(ids, useOpenWorkflowsStore.getState().modifiedWorkflowIds)) useOpenWorkflowsStore.setState({ modifiedWorkflowIds: ids });
  };
  const schedule = () => {
    if (timer === undefined) timer = setTimeout(update, UNSAVED_MARK_DELAY_MS);
  };
  const removals = [
    useWorkflowGraphStore.subscribe((state, previous) => {
      if (state.nodes !== previous.nodes || state.edges !== previous.edges || state.workflowDefaults !== previous.workflowDefaults) schedule();
    }),
    useTimelineStore.subscribe((state, previous) => {
      if (state.timeline !== previous.timeline) schedule();
    }),
    useOpenWorkflowsStore.subscribe((state, previous) => {
      if (state.workflows !== previous.workflows || state.activeWorkflowId !== previous.activeWorkflowId) schedule();
    }),
  ];
  schedule();
  return () => {
    clearTimeout(timer);
    for (const remove of removals) remove();
  };
}
