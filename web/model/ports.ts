// Collaborators a feature's modules call that belong to another feature. The
// composition root connects them once the studio is built; a feature never
// reaches into another's store for them. A part not connected does what the
// idle set says (usually nothing), so a feature runs alone in its tests.

export interface Ports<T extends object> {
  /** The connected parts, the idle ones where nothing is connected. */
  current(): Readonly<T>;
  /** Connects parts; the answer takes them out again, unless another connection replaced them since. */
  connect(parts: Partial<T>): () => void;
}

export function createPorts<T extends object>(idle: T): Ports<T> {
  let connected: Partial<T> = {};
  return {
    current: () => ({ ...idle, ...connected }),
    connect(parts) {
      connected = { ...connected, ...parts };
      return () => {
        const remaining: Partial<T> = { ...connected };
        for (const key of Object.keys(parts) as (keyof T)[]) {
          if (remaining[key] === parts[key]) delete remaining[key];
        }
        connected = remaining;
      };
    },
  };
}
