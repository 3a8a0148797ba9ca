// A list of listeners that hear of something as it happens. Each listening
// is its own entry, so one listener added twice is also removed per
// listening; one added or removed while the news goes round waits for the
// next news; and one that throws keeps the others from missing it.

export interface Listeners<T> {
  notify(value: T): void;
  /** Hears every value from now on; answers the removal. */
  listen(listener: (value: T) => void): () => void;
}

export function createListeners<T>(name: string): Listeners<T> {
  const entries = new Set<(value: T) => void>();
  return {
    notify(value) {
      for (const entry of [...entries]) {
        try {
          entry(value);
        } catch (error) {
          console.error(`[${name}] A listener failed`, error);
        }
      }
    },
    listen(listener) {
      const entry = (value: T) => listener(value);
      entries.add(entry);
      return () => entries.delete(entry);
    },
  };
}
