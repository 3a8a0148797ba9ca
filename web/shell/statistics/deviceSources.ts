// Where the "This Device" count reads its figures: the outputs list and the
// run log. Those stores belong to the outputs and generation modules; each
// connects its list here once when it loads, and until then the device count
// sees empty lists and counts nothing.

import { useSyncExternalStore } from "react";

/** The members of an output record that the device count reads. */
export interface DeviceStatsOutput {
  id: string;
  kind: string;
  createdAt?: unknown;
  remoteStatus?: unknown;
}

/** The members of a run log entry that the device count reads. */
export interface DeviceStatsRunEntry {
  status: string;
  outputKind?: unknown;
  finishedAt?: unknown;
  updatedAt?: unknown;
  startedAt?: unknown;
  /** Outputs the run produced; lets a cloud text result count once, not twice. */
  outputIds?: readonly string[];
}

/** A live list: a zustand store fits as `{ getSnapshot: () => store.getState().list, subscribe: store.subscribe }`. */
export interface DeviceListSource<T> {
  getSnapshot(): readonly T[];
  subscribe(listener: () => void): () => void;
}

const EMPTY: readonly never[] = Object.freeze([]);

function emptySource<T>(): DeviceListSource<T> {
  return { getSnapshot: () => EMPTY, subscribe: () => () => undefined };
}

interface Slot<T> {
  source: DeviceListSource<T>;
  readonly swapListeners: Set<() => void>;
}

const outputsSlot: Slot<DeviceStatsOutput> = { source: emptySource(), swapListeners: new Set() };
const runLogSlot: Slot<DeviceStatsRunEntry> = { source: emptySource(), swapListeners: new Set() };

function connect<T>(slot: Slot<T>, source: DeviceListSource<T>): () => void {
  slot.source = source;
  for (const listener of [...slot.swapListeners]) listener();
  return () => {
    if (slot.source === source) {
      slot.source = emptySource();
      for (const listener of [...slot.swapListeners]) listener();
    }
  };
}

/** Subscribes to the slot's current source and follows it when another source is connected. */
function subscribeTo<T>(slot: Slot<T>): (listener: () => void) => () => void {
  return (listener) => {
    let unsubscribe = slot.source.subscribe(listener);
    const onSwap = (): void => {
      unsubscribe();
      unsubscribe = slot.source.subscribe(listener);
      listener();
    };
    slot.swapListeners.add(onSwap);
    return () => {
      slot.swapListeners.delete(onSwap);
      unsubscribe();
    };
  };
}

const subscribeOutputs = subscribeTo(outputsSlot);
const subscribeRunLog = subscribeTo(runLogSlot);
const outputsSnapshot = (): readonly DeviceStatsOutput[] => outputsSlot.source.getSnapshot();
const runLogSnapshot = (): readonly DeviceStatsRunEntry[] => runLogSlot.source.getSnapshot();

/** Connects the outputs list; answers the function that disconnects it again. */
export function connectDeviceOutputs(source: DeviceListSource<DeviceStatsOutput>): () => void {
  return connect(outputsSlot, source);
}

/** Connects the run log entries; answers the function that disconnects them again. */
export function connectDeviceRunLog(source: DeviceListSource<DeviceStatsRunEntry>): () => void {
  return connect(runLogSlot, source);
}

/** The live outputs list and run log, redrawn whenever either changes. */
export function useDeviceStatsInputs(): {
  outputs: readonly DeviceStatsOutput[];
  entries: readonly DeviceStatsRunEntry[];
} {
  const outputs = useSyncExternalStore(subscribeOutputs, outputsSnapshot, outputsSnapshot);
  const entries = useSyncExternalStore(subscribeRunLog, runLogSnapshot, runLogSnapshot);
  return { outputs, entries };
}
