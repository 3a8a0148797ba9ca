// A test file whose code reaches another feature through its ports connects
// the real collaborator, as the composition root does, for each test.

import { afterEach, beforeEach } from "vitest";

/** Runs `connect` before each test of the file and its answer, the disconnect, after it. */
export function connectPerTest(connect: () => () => void): void {
  let disconnect: () => void = () => undefined;
  beforeEach(() => {
    disconnect = connect();
  });
  afterEach(() => disconnect());
}
