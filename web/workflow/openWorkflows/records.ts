// The small pure pieces of the open-workflows controller: tab records, draft
// paths, titles of workflow files, and the merge of a run that finished in a
// tab that is not active.

import { UNTITLED_WORKFLOW_NAME, lastPathSegment, sanitizeFileName } from "../../bridge";
import type { InactiveWorkflowUpdate } from "../runFlow";
import { translate } from "../../i18n/i18n";
import type { OpenWorkflow } from "../../shell";
import { WORKFLOW_SCHEMA_VERSION, type WorkflowGraph } from "../document";

const DRAFT_TITLE_LENGTH = 56;
const RUNTIME_FOLDER = ".runtime";

export function untitledWorkflowTitle(): string {
  return translate("workflowDocs.untitled");
}

export function emptyWorkflowGraph(): WorkflowGraph {
  return { defaults: {}, edges: [], nodes: [], schemaVersion: WORKFLOW_SCHEMA_VERSION };
}

export function openWorkflowRecord(
  id: string,
  title: string,
  path: string | null = null,
  graph: WorkflowGraph | null = null,
  timeline: unknown = null,
): OpenWorkflow {
  const trimmed = title.trim();
  return { id, title: trimmed === "" ? untitledWorkflowTitle() : trimmed, path, graph, timeline };
}

/** A workflow file's name without its ".zvw" (any case); the untitled name when nothing is left. */
export function titleFromWorkflowFile(name: string): string {
  const title = name.replace(/\.zvw$/i, "").trim();
  return title === "" ? untitledWorkflowTitle() : title;
}

/**
 * Where a never-saved workflow keeps its runs' files: a folder of its own
 * under the default workflow folder's `.runtime`, named for its title and id.
 * On this platform a backslash is part of a name, so the join is always '/'.
 */
export function draftWorkflowPath(folder: string | null | undefined, title: string, id: string): string | null {
  const base = (folder ?? "").trim();
  if (base === "") return null;
  const idPart = sanitizeFileName(id.replace(/^workflow-/, ""), "draft");
  const titlePart = sanitizeFileName(title, UNTITLED_WORKFLOW_NAME).slice(0, DRAFT_TITLE_LENGTH);
  const name = sanitizeFileName(`${titlePart} ${idPart}`, `Draft ${idPart}`);
  return [base.replace(/\/+$/, ""), RUNTIME_FOLDER, name, `${name}.zvw`].join("/");
}

/** The path a tab's runs write to: its saved document, else its draft. */
export function storagePathOf(workflow: OpenWorkflow, draftPaths: Readonly<Record<string, string>>): string | null {
  return workflow.path ?? (workflow.storagePath || draftPaths[workflow.id] || null);
}

/**
 * The tabs with a run update of a workflow that is not active laid onto its
 * node, when that node still runs the same task; the same list when nothing matches.
 */
export function mergeInactiveWorkflowUpdate(
  workflows: readonly OpenWorkflow[],
  activeWorkflowId: string,
  draftPaths: Readonly<Record<string, string>>,
  detail: InactiveWorkflowUpdate,
): readonly OpenWorkflow[] {
  const index = workflows.findIndex(
    (workflow) => workflow.id !== activeWorkflowId && storagePathOf(workflow, draftPaths) === detail.path,
  );
  const workflow = workflows[index];
  const graph = workflow?.graph as WorkflowGraph | null | undefined;
  if (workflow === undefined || !graph || !Array.isArray(graph.nodes)) return workflows;
  const node = graph.nodes.find((candidate) => candidate.id === detail.nodeId);
  if (node === undefined || node.run?.taskId !== detail.run.taskId) return workflows;
  // Download progress lives only on the screen, never in a stored graph.
  const { download: _progress, ...run } = detail.run;
  const nodes = graph.nodes.map((candidate) => (candidate === node ? { ...candidate, run: { ...candidate.run, ...run } } : candidate));
  const next = [...workflows];
  next[index] = { ...workflow, graph: { ...graph, nodes } };
  return next;
}
