// Ids and rows of the project tree. A project id is "project|<root>|<relative
// path>"; the root's own id ends with the bar.

import type { ProjectTreeNode, WorkflowTree } from "../../bridge";

const PROJECT_PREFIX = "project|";

export function rootIdOf(root: string): string {
  return `${PROJECT_PREFIX}${root}|`;
}

/** The root row: the workflow folder with the listed items as its children. */
export function rootNodeOf(tree: WorkflowTree): ProjectTreeNode {
  return { id: rootIdOf(tree.root), name: tree.projectName, kind: "folder", status: "active", children: tree.items };
}

export const isRootId = (id: string): boolean => id.startsWith(PROJECT_PREFIX) && id.endsWith("|");

export interface TreeRow {
  node: ProjectTreeNode;
  depth: number;
}

/** Depth first, entering a folder only when it is expanded. */
export function visibleRows(roots: readonly ProjectTreeNode[], expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (nodes: readonly ProjectTreeNode[], depth: number) => {
    for (const node of nodes) {
      rows.push({ node, depth });
      if (node.children !== undefined && expanded.has(node.id)) walk(node.children, depth + 1);
    }
  };
  walk(roots, 0);
  return rows;
}

export function allNodes(roots: readonly ProjectTreeNode[]): ProjectTreeNode[] {
  const nodes: ProjectTreeNode[] = [];
  const walk = (list: readonly ProjectTreeNode[]) => {
    for (const node of list) {
      nodes.push(node);
      if (node.children !== undefined) walk(node.children);
    }
  };
  walk(roots);
  return nodes;
}

/** True when b is a or lies inside a. */
export function contains(a: string, b: string): boolean {
  return a === b || (isRootId(a) && b.startsWith(a)) || b.startsWith(`${a}/`);
}

/** The nodes without every node that lies inside another folder of the list. */
export function topLevelSelection(nodes: readonly ProjectTreeNode[]): ProjectTreeNode[] {
  return nodes.filter(
    (node) => !nodes.some((other) => other !== node && other.id !== node.id && (other.kind === "folder" || isRootId(other.id)) && contains(other.id, node.id)),
  );
}

export function remapId(id: string, from: string, to: string): string {
  if (id === from) return to;
  return id.startsWith(`${from}/`) ? `${to}${id.slice(from.length)}` : id;
}

/** The root id, then each folder on the way down; the id itself is not included. */
export function ancestorIds(id: string): string[] {
  if (!id.startsWith(PROJECT_PREFIX)) return [];
  const bar = id.indexOf("|", PROJECT_PREFIX.length);
  if (bar < 0) return [];
  const root = id.slice(0, bar + 1);
  const parts = id.slice(bar + 1).split("/").filter((part) => part !== "");
  const ancestors = [root];
  for (let count = 1; count < parts.length; count += 1) ancestors.push(`${root}${parts.slice(0, count).join("/")}`);
  return ancestors;
}

function normalised(path: string): string {
  return path.replace(/\\/g, "/").replace(/^\/\/\?\//, "");
}

/** The tree id of a path under the root, or undefined when the path lies elsewhere. */
export function pathToId(root: string, path: string): string | undefined {
  const rootId = rootIdOf(root);
  if (path.startsWith(PROJECT_PREFIX)) return path.startsWith(rootId) ? path : undefined;
  const base = `${normalised(root).replace(/\/+$/, "")}/`;
  const target = normalised(path);
  // Only drive-letter and network roots are folded: POSIX file names differ by case.
  const folded = /^[A-Za-z]:\//.test(base) || base.startsWith("//");
  const inside = folded ? target.toLowerCase().startsWith(base.toLowerCase()) : target.startsWith(base);
  return inside ? `${rootId}${target.slice(base.length)}` : undefined;
}

export const MEDIA_ROW_KINDS: ReadonlySet<string> = new Set(["image", "video", "audio"]);

/** The part of a file name that a rename selects: everything before the last dot, unless that dot starts the name. */
export function renameStemEnd(name: string, kind: string): number {
  if (kind === "folder") return name.length;
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? name.length : dot;
}
