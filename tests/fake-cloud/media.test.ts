// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { controlClient } from "./control.mjs";
import { startFakeCloud, type RunningFakeCloud } from "./server.mjs";

let cloud: RunningFakeCloud;
let control: ReturnType<typeof controlClient>;

beforeAll(async () => {
  cloud = await startFakeCloud();
  control = controlClient(cloud.url);
});
afterAll(async () => {
  await cloud.close();
});
beforeEach(async () => {
  await control.reset();
});

const BODY = "0123456789abcdefghij";

function get(name: string, headers: Record<string, string> = {}, method = "GET") {
  return fetch(`${cloud.url}/media/${name}`, { method, headers });
}

describe("media files", () => {
  it("serves a registered file whole with its type, length and a strong ETag, and HEAD without a body", async () => {
    const { etag, size } = await control.registerMedia({ name: "a.mp4", text: BODY, contentType: "video/mp4" });
    expect(size).toBe(20);
    expect(etag).toMatch(/^"[0-9a-f]{32}"$/);
    const whole = await get("a.mp4");
    expect(whole.status).toBe(200);
    expect(whole.headers.get("content-type")).toBe("video/mp4");
    expect(whole.headers.get("content-length")).toBe("20");
    expect(whole.headers.get("etag")).toBe(etag);
    expect(await whole.text()).toBe(BODY);

    const head = await get("a.mp4", {}, "HEAD");
    expect(head.status).toBe(200);
    expect(head.headers.get("content-length")).toBe("20");
    expect(await head.text()).toBe("");

    expect((await get("other.mp4")).status).toBe(404);
  });

  it("answers single ranges with 206 or 416 and sends the whole file when If-Range no longer matches", async () => {
    const { etag } = await control.registerMedia({ name: "r.bin", base64: Buffer.from(BODY).toString("base64") });
    const cases: { range: string; ifRange?: string; status: number; body: string; contentRange: string | null }[] = [
      { range: "bytes=5-", status: 206, body: BODY.slice(5), contentRange: "bytes 5-19/20" },
      { range: "bytes=2-4", status: 206, body: "234", contentRange: "bytes 2-4/20" },
      { range: "bytes=-3", status: 206, body: "hij", contentRange: "bytes 17-19/20" },
      { range: "bytes=10-99", status: 206, body: BODY.slice(10), contentRange: "bytes 10-19/20" },
      { range: "bytes=20-", status: 416, body: "", contentRange: "bytes */20" },
      { range: "bytes=0-1,4-5", status: 200, body: BODY, contentRange: null },
      { range: "bytes=5-", ifRange: etag, status: 206, body: BODY.slice(5), contentRange: "bytes 5-19/20" },
      { range: "bytes=5-", ifRange: '"stale"', status: 200, body: BODY, contentRange: null },
    ];
    for (const c of cases) {
      const headers: Record<string, string> = { Range: c.range };
      if (c.ifRange) headers["If-Range"] = c.ifRange;
      const reply = await get("r.bin", headers);
      expect({ range: c.range, ifRange: c.ifRange, status: reply.status, body: await reply.text(), contentRange: reply.headers.get("content-range") }).toEqual({ ...c });
    }
    const logged = await control.requests({ path: "/media/r.bin" });
    expect(logged.at(-1)?.headers).toMatchObject({ range: "bytes=5-", "if-range": '"stale"' });
  });

  it("logs the encoding a client asks for", async () => {
    await control.registerMedia({ name: "e.bin", text: BODY });
    await (await get("e.bin", { "Accept-Encoding": "identity" })).text();
    const [entry] = await control.requests({ path: "/media/e.bin" });
    expect(entry?.headers["accept-encoding"]).toBe("identity");
  });

  it("drops the connection after the given bytes, sends without a length and pauses between pieces", async () => {
    await control.registerMedia({ name: "drop.bin", text: BODY, dropAfter: 5, pieceBytes: 5 });
    const dropped = await get("drop.bin");
    expect(dropped.headers.get("content-length")).toBe("20");
    await expect(dropped.text()).rejects.toThrow();

    await control.registerMedia({ name: "open.bin", text: BODY, noLength: true });
    const open = await get("open.bin");
    expect(open.headers.get("content-length")).toBeNull();
    expect(await open.text()).toBe(BODY);

    await control.registerMedia({ name: "slow.bin", text: BODY, pieceBytes: 5, pauseMs: 100 });
    const started = Date.now();
    expect(await (await get("slow.bin")).text()).toBe(BODY);
    expect(Date.now() - started).toBeGreaterThanOrEqual(280);
  });

  it("refuses registrations it cannot serve", async () => {
    await expect(control.registerMedia({ name: "a/b", text: "x" })).rejects.toThrow(/name/);
    await expect(control.registerMedia({ name: "a" })).rejects.toThrow(/text, base64 or path/);
    await expect(control.registerMedia({ name: "a", text: "x", dropAfter: -1 })).rejects.toThrow(/dropAfter/);
  });
});
