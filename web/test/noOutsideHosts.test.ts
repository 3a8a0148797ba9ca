// @vitest-environment node
import dns from "node:dns";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";

import { describe, expect, it } from "vitest";

import { OUTSIDE_HOST_REFUSED } from "./noOutsideHosts";

describe("the unit tests' network", () => {
  it("refuses an outside host name at once, naming it, in every way a test may ask", async () => {
    const failure = await fetch("https://cdn.example/one.png").then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(TypeError);
    expect(String((failure as { cause?: unknown }).cause)).toContain(`${OUTSIDE_HOST_REFUSED}: getaddrinfo ENOTFOUND cdn.example`);
    await expect(dns.promises.lookup("media.example.test")).rejects.toMatchObject({
      code: "ENOTFOUND",
      message: expect.stringContaining(OUTSIDE_HOST_REFUSED),
    });
    const looked = await new Promise<NodeJS.ErrnoException | null>((resolve) => dns.lookup("minio.internal", { all: true }, (error) => resolve(error)));
    expect(looked).toMatchObject({ code: "ENOTFOUND", hostname: "minio.internal" });
  });

  // A server told to listen on an address written out looks it up too.
  it.each(["localhost", "127.0.0.1"])("still listens on and reaches the loopback as %s", async (host) => {
    const server = createServer((_request, response) => response.end("here"));
    await new Promise<void>((resolve) => server.listen(0, host, resolve));
    try {
      const { port } = server.address() as AddressInfo;
      expect(await (await fetch(`http://${host}:${port}/`)).text()).toBe("here");
    } finally {
      server.close();
    }
  });
});
