// Lists owned by subsystems that the shell shows while they change.

import { useCallback, useSyncExternalStore } from "react";

/**
 * A list that changes over time. A zustand store fits as
 * `{ getSnapshot: () => store.getState().list, subscribe: store.subscribe }`;
 * a new snapshot array means a change.
 */
export interface LiveList<T> {
  getSnapshot(): readonly T[];
  subscribe(listener: () => void): () => void;
}

const NO_ITEMS: readonly never[] = Object.freeze([]);

export function emptyLiveList<T>(): LiveList<T> {
  return { getSnapshot: () => NO_ITEMS, subscribe: () => () => undefined };
}

const whole = <T,>(items: readonly T[]): readonly T[] => items;

/**
 * A value read from the list, redrawn when the value changes. `select` must
 * answer the same value for the same snapshot (a number, or the list itself).
 */
export function useLiveList<T>(list: LiveList<T>): readonly T[];
export function useLiveList<T, V>(list: LiveList<T>, select: (items: readonly T[]) => V): V;
export function useLiveList<T, V>(list: LiveList<T>, select?: (items: readonly T[]) => V): V | readonly T[] {
  const subscribe = useCallback((listener: () => void) => list.subscribe(listener), [list]);
  const read = () => (select ?? whole)(list.getSnapshot());
  return useSyncExternalStore(subscribe, read, read);
}
