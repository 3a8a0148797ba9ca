// Test support: one fake cloud over loopback per test file, with the API
// client pointed at it the way the desktop shell does it.

import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";

import { controlClient, type ControlClient } from "../../../../tests/fake-cloud/control.mjs";
import { DEMO_EMAIL, DEMO_PASSWORD, startFakeCloud, type RunningFakeCloud } from "../../../../tests/fake-cloud/server.mjs";
import type { ZuviHostBridge } from "../../../bridge/host";

export { DEMO_EMAIL, DEMO_PASSWORD };

export interface FakeCloudHandle {
  readonly url: string;
  readonly control: ControlClient;
  /** Signs the demo account in directly and answers its tokens. */
  signIn(): Promise<{ jwt: string; refreshToken: string }>;
}

/** Installs a host bridge whose only working part is the injected configuration. */
export function pointApiAt(apiBase: string): void {
  window.__ZUVI_HOST__ = { config: { apiBase, webBase: "", version: "0.0.0", testBuild: true } } as unknown as ZuviHostBridge;
}

export interface FakeCloudServer {
  readonly url: string;
  readonly control: ControlClient;
}

/** Starts the fake cloud for the test file and resets it before each test; the page is left as it is. */
export function useFakeCloudServer(): FakeCloudServer {
  let cloud: RunningFakeCloud | undefined;
  let control: ControlClient | undefined;
  const server: FakeCloudServer = {
    get url() {
      if (!cloud) throw new Error("fake cloud not started");
      return cloud.url;
    },
    get control() {
      if (!control) throw new Error("fake cloud not started");
      return control;
    },
  };

  beforeAll(async () => {
    cloud = await startFakeCloud();
    control = controlClient(cloud.url);
  });
  afterAll(async () => {
    await cloud?.close();
  });
  beforeEach(async () => {
    await server.control.reset();
  });
  return server;
}

/** The fake cloud with the API client pointed at it and the page's storage cleared before each test. */
export function useFakeCloud(): FakeCloudHandle {
  const server = useFakeCloudServer();
  const handle: FakeCloudHandle = {
    get url() {
      return server.url;
    },
    get control() {
      return server.control;
    },
    async signIn() {
      const reply = await fetch(`${handle.url}/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD }),
      });
      if (!reply.ok) throw new Error(`demo sign-in failed: ${reply.status}`);
      const tokens = (await reply.json()) as { jwt: string; refreshToken: string };
      await handle.control.clearRequests();
      return tokens;
    },
  };

  beforeEach(() => {
    localStorage.clear();
    pointApiAt(handle.url);
  });
  afterEach(() => {
    delete window.__ZUVI_HOST__;
  });
  return handle;
}
