import type { MediaFile } from "../control.mjs";

export declare function registerMedia(state: unknown, spec: MediaFile): Promise<{ name: string; size: number; etag: string }>;
export declare function parseRange(header: string | undefined, size: number): { start: number; end: number } | "unsatisfiable" | null;
export declare function releaseMedia(state: unknown, name: string): number | null;
export declare function heldMedia(state: unknown, name: string): number | null;
export declare function releaseAllMedia(state: unknown): void;
export declare const mediaRoutes: unknown[];
export declare function serveMedia(context: unknown): unknown;
