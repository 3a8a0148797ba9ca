import type { FakeCloudState } from "./server.mjs";

export declare const STATE_KIND: string;
export declare const STATE_VERSION: number;
export declare function snapshotOf(state: FakeCloudState): Record<string, unknown>;
export declare function snapshotProblem(value: unknown): string | null;
export type LoadOutcome = { outcome: "loaded" } | { outcome: "fresh" } | { outcome: "set-aside"; aside: string; reason: string };
export declare function loadStateFile(state: FakeCloudState, file: string): LoadOutcome;
export declare function stateKeeper(state: FakeCloudState, file: string): { loaded: LoadOutcome; save(): boolean };
