// The sample version history and its layout: where each snapshot and edge lies
// for a direction, and how wheel zoom moves the view.

export type GraphDirection = "left-right" | "top-down" | "bottom-up";
export type ThumbnailTone = "image" | "video" | "contact";

export interface VersionSnapshot {
  id: string;
  parentId?: string;
  branch: string;
  lane: number;
  title: string;
  createdAt: string;
  author: string;
  summary: string;
  tags: string[];
  current?: boolean;
  thumbnailTone: ThumbnailTone;
}

export const SAMPLE_SNAPSHOTS: readonly VersionSnapshot[] = [
  { id: "snap-v1", branch: "main", lane: 0, title: "v1 Initial prompt", createdAt: "14:08", author: "User", summary: "Base text-to-image graph with first cyberpunk city prompt.", tags: ["baseline"], thumbnailTone: "image" },
  { id: "snap-v2", parentId: "snap-v1", branch: "main", lane: 0, title: "v2 Better composition", createdAt: "14:26", author: "Agent", summary: "Adjusted aspect ratio, stronger foreground subject, cleaner prompt.", tags: ["favorite"], thumbnailTone: "image" },
  { id: "snap-v2a", parentId: "snap-v2", branch: "warm-test", lane: 1, title: "v2a Warm color test", createdAt: "14:41", author: "User", summary: "Branch exploring warmer signage and softer street reflections.", tags: ["branch"], thumbnailTone: "contact" },
  { id: "snap-v2a-1", parentId: "snap-v2a", branch: "warm-test", lane: 1, title: "v2a.1 Client pick", createdAt: "15:02", author: "User", summary: "Pinned still frame for review, kept image output reference.", tags: ["client"], thumbnailTone: "image" },
  { id: "snap-v3", parentId: "snap-v2", branch: "motion", lane: 0, title: "v3 Motion pass", createdAt: "15:21", author: "Agent", summary: "Added image-to-video stage and first 5 second movement test.", tags: ["current", "rendered"], current: true, thumbnailTone: "video" },
  { id: "snap-v3b", parentId: "snap-v3", branch: "soft-camera", lane: 2, title: "v3b Softer camera", createdAt: "15:38", author: "User", summary: "Alternate branch with slower dolly movement and lower contrast.", tags: ["branch"], thumbnailTone: "video" },
];

const BRANCH_LABELS: Readonly<Record<string, string>> = {
  main: "Main",
  motion: "Motion",
  "warm-test": "Warm Test",
  "soft-camera": "Soft Camera",
};

export function branchLabel(branch: string): string {
  return Object.hasOwn(BRANCH_LABELS, branch) ? (BRANCH_LABELS[branch] ?? branch) : branch;
}

export function branchClass(branch: string): string {
  return `branch-${branch.replace(/[^A-Za-z0-9]+/g, "-").toLowerCase()}`;
}

export function currentSnapshot(snapshots: readonly VersionSnapshot[]): VersionSnapshot | undefined {
  return snapshots.find((snapshot) => snapshot.current === true) ?? snapshots.at(-1);
}

export interface PlacedSnapshot {
  snapshot: VersionSnapshot;
  x: number;
  y: number;
  /** "current" for the current snapshot, "branch" at a branch start, else none. */
  label?: "current" | "branch";
}

export interface VersionEdge {
  id: string;
  from: string;
  to: string;
  branch: string;
  path: string;
}

export interface VersionLayout {
  width: number;
  height: number;
  nodes: PlacedSnapshot[];
  edges: VersionEdge[];
}

export function layoutVersions(snapshots: readonly VersionSnapshot[], direction: GraphDirection): VersionLayout {
  const horizontal = direction === "left-right";
  const lanes = Math.max(0, ...snapshots.map((snapshot) => snapshot.lane));
  const count = snapshots.length;
  const [step, gap, across, down] = horizontal ? [66, 50, 32, 46] : [54, 58, 42, 34];
  const width = horizontal ? Math.max(360, 2 * across + (count - 1) * step) : Math.max(238, 2 * across + lanes * gap);
  const height = horizontal ? Math.max(172, 2 * down + lanes * gap) : Math.max(330, 2 * down + (count - 1) * step);
  const byId = new Map(snapshots.map((snapshot) => [snapshot.id, snapshot]));
  const nodes = snapshots.map((snapshot, index): PlacedSnapshot => {
    const x = horizontal ? across + index * step : across + snapshot.lane * gap;
    const y = horizontal
      ? down + snapshot.lane * gap
      : direction === "top-down"
        ? down + index * step
        : height - down - index * step;
    const parent = snapshot.parentId === undefined ? undefined : byId.get(snapshot.parentId);
    const startsBranch = parent === undefined || parent.branch !== snapshot.branch;
    const label = snapshot.current === true ? "current" : startsBranch ? "branch" : undefined;
    return { snapshot, x, y, ...(label === undefined ? {} : { label }) };
  });
  const placed = new Map(nodes.map((node) => [node.snapshot.id, node]));
  const edges: VersionEdge[] = [];
  for (const child of nodes) {
    const parent = child.snapshot.parentId === undefined ? undefined : placed.get(child.snapshot.parentId);
    if (parent === undefined) continue;
    edges.push({
      id: `${parent.snapshot.id}-${child.snapshot.id}`,
      from: parent.snapshot.id,
      to: child.snapshot.id,
      branch: child.snapshot.branch,
      path: edgePath(parent, child, horizontal),
    });
  }
  return { width, height, nodes, edges };
}

function edgePath(from: PlacedSnapshot, to: PlacedSnapshot, horizontal: boolean): string {
  if (horizontal) {
    if (from.y === to.y) return `M ${from.x} ${from.y} H ${to.x}`;
    const middle = (from.x + to.x) / 2;
    return `M ${from.x} ${from.y} H ${middle} V ${to.y} H ${to.x}`;
  }
  if (from.x === to.x) return `M ${from.x} ${from.y} V ${to.y}`;
  const middle = (from.y + to.y) / 2;
  return `M ${from.x} ${from.y} V ${middle} H ${to.x} V ${to.y}`;
}

export interface GraphView {
  panX: number;
  panY: number;
  zoom: number;
}

export const MIN_ZOOM = 0.55;
export const MAX_ZOOM = 2.4;
export const DEFAULT_VIEW: GraphView = { panX: 0, panY: 0, zoom: 1 };

/** Zooms about the pointer so that the point under it stays put. */
export function zoomView(view: GraphView, deltaY: number, pointerX: number, pointerY: number): GraphView {
  const scaled = view.zoom * (deltaY > 0 ? 0.9 : 1.1);
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.round(scaled * 1000) / 1000));
  const ratio = zoom / view.zoom;
  return {
    zoom,
    panX: Math.round(pointerX - (pointerX - view.panX) * ratio),
    panY: Math.round(pointerY - (pointerY - view.panY) * ratio),
  };
}

/** The view that centres a point of the unscaled layout in an area, at zoom 1. */
export function centredView(point: { x: number; y: number }, areaWidth: number, areaHeight: number): GraphView {
  if (!(areaWidth > 0) || !(areaHeight > 0)) return DEFAULT_VIEW;
  return { zoom: 1, panX: Math.round(areaWidth / 2 - point.x), panY: Math.round(areaHeight / 2 - point.y) };
}

/** A size at a zoom, never below its floor. */
export const zoomed = (base: number, zoom: number, floor: number): number => Math.max(floor, Math.round(base * zoom));
