import type { FakeCloudState } from "./server.mjs";

export declare const STATE_KIND: string;
export type LoadOutcome = { outcome: "loaded" } | { outcome: "fresh" } | { outcome: "set-aside"; aside: string; reason: string };
export declare function stateKeeper(state: FakeCloudState, file: string): { loaded: LoadOutcome; save(): boolean };
