import { afterEach, describe, expect, it, vi } from "vitest";

import type { ZuviHostBridge } from "../bridge/host";
import { SESSION_WRITE_DEBOUNCE_MS, SESSION_WRITE_MAX_WAIT_MS, createSessionWriter } from "./sessionWriter";
import {
  collectSessionAssets,
  encodeWorkspaceSession,
  loadWorkspaceSession,
  parseWorkspaceSession,
  type SessionNodeLike,
  type WorkspaceSession,
} from "./workspaceSession";

const graph = <N extends SessionNodeLike>(nodes: N[]) => ({ defaults: {}, edges: [], nodes, schemaVersion: "1.0" });

const image = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: `${id}.png`, kind: "image", ...extra });

const outputs = [image("out-a"), image("out-b"), image("out-unused"), image("direct-1")];

const workflows = [
  {
    graph: graph([
      { id: "n1", run: { status: "completed", outputAssetIds: ["out-b", "out-a"] } },
      { id: "n2", run: { status: "idle" }, directInputAssets: { image: [image("direct-1")] } },
    ]),
    id: "workflow-1",
    path: "/home/ana/flows/one.zvw",
    timeline: { tracks: [{ clips: [] }] },
    title: "One",
    storagePath: "/home/ana/drafts/one.zvw",
  },
  { graph: null, id: "workflow-2", path: null, timeline: null, title: "Two" },
];

describe("collectSessionAssets", () => {
  it("keeps the referenced outputs in the outputs' order and the members in document order", () => {
    const session = collectSessionAssets(workflows, "workflow-2", outputs);
    expect(Object.keys(session)).toEqual(["kind", "schemaVersion", "activeWorkflowId", "workflows", "assets"]);
    expect(session.kind).toBe("zuvi-studio.workspace-session");
    expect(session.schemaVersion).toBe("1.0");
    expect(session.activeWorkflowId).toBe("workflow-2");
    expect(session.workflows).toEqual(workflows);
    expect(session.assets.map((asset) => asset.id)).toEqual(["out-a", "out-b", "direct-1"]);
  });

  it("answers no assets for tabs without graphs", () => {
    expect(collectSessionAssets([{ id: "w", graph: null }], "w", outputs).assets).toEqual([]);
  });
});

describe("encodeWorkspaceSession", () => {
  it("writes compact JSON without blob URLs at any depth and keeps other URLs", () => {
    const session = collectSessionAssets(
      [
        {
          id: "w",
          title: "W",
          graph: graph([
            {
              id: "n",
              run: { outputAssetIds: ["a"] },
              directInputAssets: { image: [image("d", { url: "blob:zuvi://localhost/1", thumbnailUrl: "blob:x" })] },
            },
          ]),
          timeline: { tracks: [{ clips: [{ asset: { url: "blob:y", posterUrl: "blob:z", path: "/m.mp4" } }] }] },
          note: undefined,
        },
      ],
      "w",
      [
        image("a", {
          url: "http://asset.localhost:4000/s/a.png",
          firstFrameUrl: "https://cdn.example/a.png",
          lastFrameUrl: "blob:gone",
          urlHint: "blob:kept",
        }),
      ],
    );
    const text = encodeWorkspaceSession(session);
    expect(text).not.toMatch(/\n| {2}/);
    expect(text).not.toContain("blob:zuvi");
    expect(text).not.toContain('"thumbnailUrl"');
    expect(text).not.toContain('"posterUrl"');
    expect(text).not.toContain('"lastFrameUrl"');
    expect(text).not.toContain('"note"');
    const decoded = JSON.parse(text) as WorkspaceSession;
    expect(decoded.assets[0]).toEqual({
      id: "a",
      name: "a.png",
      kind: "image",
      url: "http://asset.localhost:4000/s/a.png",
      firstFrameUrl: "https://cdn.example/a.png",
      urlHint: "blob:kept",
    });
  });
});

describe("encodeWorkspaceSession's blob URLs", () => {
  // What leaving the blob URLs out means, said the slow way.
  const withoutBlobUrls = (value: unknown) =>
    JSON.stringify(value, (key: string, member: unknown) =>
      (key === "url" || key.endsWith("Url")) && typeof member === "string" && member.startsWith("blob:") ? undefined : member,
    );
  const session = (workflows: unknown[], assets: unknown[] = []) =>
    ({ kind: "zuvi-studio.workspace-session", schemaVersion: "1.0", activeWorkflowId: "w", workflows, assets }) as WorkspaceSession<unknown, unknown>;

  it.each([
    ["the only member", [{ url: "blob:a" }]],
    ["the first member", [{ url: "blob:a", id: "w" }]],
    ["the last member", [{ id: "w", url: "blob:a" }]],
    ["between members", [{ id: "w", posterUrl: "blob:a", title: "T" }]],
    ["several in a row", [{ url: "blob:a", thumbnailUrl: "blob:b", posterUrl: "blob:c", id: "w", lastFrameUrl: "blob:d", firstFrameUrl: "blob:e" }]],
    ["in nested objects and arrays", [{ id: "w", graph: { nodes: [{ a: { url: "blob:x" } }, { url: "blob:y", b: [{ url: "blob:z" }, {}] }] } }]],
    ["with escapes in the value", [{ id: "w", url: 'blob:a"b\\c\n' }]],
    ["under an escaped key", [{ 'my"Url': "blob:a", 'back\\slashUrl': "blob:b", id: "w" }]],
    ["only in the text of a prompt", [{ id: "w", prompt: '{"url":"blob:a","x":1}', tail: ',"url":"blob:b"', note: 'x","url":"blob:c' }]],
    ["next to strings that end in a comma or brace", [{ a: "x,", url: "blob:a", b: "{", thumbUrl: "blob:b" }]],
    ["after blob: values under other keys, one ending in a backslash", [{ note: "blob:a", 'end\\': "blob:b", url: "blob:c", id: "w" }]],
    ["as values kept: other keys, other schemes, not strings", [{ urlHint: "blob:a", Url: "blob:b", url: "https://blob:c", posterUrl: { blob: "blob:d" }, thumbUrl: ["blob:e"] }]],
  ])("leaves a blob URL out as %s, and nothing else", (_, workflows) => {
    const given = session(workflows, [{ id: "a", url: "blob:asset", name: "a.png", kind: "image" }]);
    expect(encodeWorkspaceSession(given)).toBe(withoutBlobUrls(given));
    JSON.parse(encodeWorkspaceSession(given));
  });
});

describe("parseWorkspaceSession", () => {
  const text = (members: Record<string, unknown>) =>
    JSON.stringify({ kind: "zuvi-studio.workspace-session", schemaVersion: "1.0", activeWorkflowId: "a", workflows: [], ...members });
  const record = (id: unknown, more: Record<string, unknown> = {}) => ({ id, title: `T ${String(id)}`, ...more });

  it("round-trips what the builder writes", () => {
    const session = collectSessionAssets(workflows, "workflow-1", outputs);
    expect(parseWorkspaceSession(encodeWorkspaceSession(session))).toEqual(session);
  });

  it("throws for text that is not JSON", () => {
    expect(() => parseWorkspaceSession("{nope")).toThrow();
  });

  it.each([
    ["an array", "[]"],
    ["another kind", text({ kind: "zuvi.workflow", workflows: [record("a")] })],
    ["schema version as a number", text({ schemaVersion: 1, workflows: [record("a")] })],
    ["workflows that are no array", text({ workflows: { a: record("a") } })],
    ["no workflow that can be kept", text({ workflows: [record(""), "x", record("b", { title: 4 })] })],
  ])("answers null for %s", (_name, input) => {
    expect(parseWorkspaceSession(input)).toBeNull();
  });

  it("keeps the first usable record per id and drops the rest", () => {
    const session = parseWorkspaceSession(
      text({
        activeWorkflowId: "gone",
        workflows: [
          record("a", { graph: { nodes: "broken" } }),
          record("a", { path: 7, title: "first a" }),
          record("a", { title: "second a" }),
          record(3),
          record("b", { graph: null, timeline: { tracks: [{ clips: [] }, { clips: null }] }, extra: [1] }),
          record("c", { timeline: { tracks: [{ clips: [{ id: "k" }] }] }, storagePath: "/d/c.zvw" }),
        ],
        assets: [image("i"), { id: "doc", name: "d", kind: "document" }, { id: "nameless", kind: "video" }, image("j")],
        unknownMember: true,
      }),
    );
    expect(session).not.toBeNull();
    expect(Object.keys(session ?? {})).toEqual(["kind", "schemaVersion", "activeWorkflowId", "workflows", "assets"]);
    expect(session?.activeWorkflowId).toBe("a");
    expect(session?.workflows).toEqual([
      { id: "a", title: "first a", path: null, graph: null, timeline: null },
      { id: "b", title: "T b", path: null, graph: null, timeline: null, extra: [1] },
      { id: "c", title: "T c", path: null, graph: null, timeline: { tracks: [{ clips: [{ id: "k" }] }] }, storagePath: "/d/c.zvw" },
    ]);
    expect(session?.assets.map((asset) => asset.id)).toEqual(["i", "j"]);
  });

  it("keeps a named active workflow and asks the given graph parser", () => {
    const accepted: unknown[] = [];
    const session = parseWorkspaceSession(
      text({ activeWorkflowId: "b", workflows: [record("a", { graph: { any: 1 } }), record("b", { graph: { any: 2 } })] }),
      {
        acceptGraph: (candidate) => {
          accepted.push(candidate);
          return (candidate as { any: number }).any === 2;
        },
      },
    );
    expect(accepted).toHaveLength(2);
    expect(session?.workflows.map((workflow) => workflow.id)).toEqual(["b"]);
    expect(session?.activeWorkflowId).toBe("b");
  });
});

describe("loadWorkspaceSession", () => {
  afterEach(() => {
    delete window.__ZUVI_HOST__;
  });

  it("answers null outside the desktop app and parses what the shell reads", async () => {
    expect(await loadWorkspaceSession()).toBeNull();
    const stored = encodeWorkspaceSession(collectSessionAssets(workflows, "workflow-1", outputs));
    const invoke = vi.fn(() => Promise.resolve(stored));
    window.__ZUVI_HOST__ = { invoke } as unknown as ZuviHostBridge;
    expect((await loadWorkspaceSession())?.workflows.map((workflow) => workflow.id)).toEqual(["workflow-1", "workflow-2"]);
    expect(invoke).toHaveBeenCalledWith("read_workspace_session", {});
  });
});

describe("createSessionWriter", () => {
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ZUVI_HOST__;
  });

  function tabs(title: string) {
    return collectSessionAssets([{ id: "w", title, graph: null }], "w", []);
  }

  it("writes once, 600 ms after the last of a burst of changes", async () => {
    vi.useFakeTimers();
    let title = "t0";
    const write = vi.fn(() => Promise.resolve());
    const writer = createSessionWriter(() => tabs(title), write);
    for (let i = 1; i <= 10; i += 1) {
      title = `t${i}`;
      writer.schedule();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(SESSION_WRITE_DEBOUNCE_MS - 101);
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(write).toHaveBeenCalledTimes(1);
    expect(write).toHaveBeenCalledWith(encodeWorkspaceSession(tabs("t10")));
  });

  /**
   * A change every 100 ms from 0 to `untilMs` (the title carries the time of
   * the change), then quiet until every timer has run. Answers each write's
   * start and end time and the change time its text carries.
   */
  async function stream(untilMs: number, writeMs: number) {
    vi.useFakeTimers();
    const start = Date.now();
    const now = () => Date.now() - start;
    let title = "t0";
    const writes: { start: number; end: number; changedAt: number }[] = [];
    let running = 0;
    let overlapped = false;
    const write = async (content: string) => {
      running += 1;
      overlapped ||= running > 1;
      const begun = now();
      const changedAt = Number(/"title":"t(\d+)"/.exec(content)?.[1]);
      if (writeMs > 0) await new Promise((resolve) => setTimeout(resolve, writeMs));
      writes.push({ start: begun, end: now(), changedAt });
      running -= 1;
    };
    const failures: unknown[] = [];
    const writer = createSessionWriter(() => tabs(title), write, (error) => failures.push(error));
    for (let at = 0; at <= untilMs; at += 100) {
      title = `t${at}`;
      writer.schedule();
      if (at < untilMs) await vi.advanceTimersByTimeAsync(100);
    }
    return { writes, overlapped, failures, rest: () => vi.runAllTimersAsync() };
  }

  it("writes at least every 2 s while changes never pause, and the last one 600 ms after they stop", async () => {
    const { writes, rest } = await stream(30000, 0);
    // Each write holds the change made just before it, and none waits more
    // than the bound after the one before (or after the first change).
    let previous = 0;
    for (const { start, changedAt } of writes) {
      expect(start - previous).toBeLessThanOrEqual(SESSION_WRITE_MAX_WAIT_MS);
      expect(start - changedAt).toBeLessThanOrEqual(100);
      previous = start;
    }
    expect(writes.length).toBeGreaterThanOrEqual(15);
    // The last change came just after a write: it gets the quiet time.
    expect(writes.at(-1)?.changedAt).toBe(29900);
    await vi.advanceTimersByTimeAsync(SESSION_WRITE_DEBOUNCE_MS - 1);
    expect(writes.at(-1)?.changedAt).toBe(29900);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes.at(-1)).toEqual({ start: 30000 + SESSION_WRITE_DEBOUNCE_MS, end: 30000 + SESSION_WRITE_DEBOUNCE_MS, changedAt: 30000 });
    await rest();
    expect(writes.at(-1)?.changedAt).toBe(30000);
  });

  // A disk slower than the bound must not put the file further behind with
  // every write: a write that fell due meanwhile follows the slow one at
  // once, with the session as it is then. So a change is on disk at most the
  // bound (or one write, when longer) and one write after it was made.
  it.each([1500, 3000, 5000])("keeps a change at most a bound and two writes behind when each write takes %i ms", async (writeMs) => {
    const { writes, overlapped, failures, rest } = await stream(30000, writeMs);
    await rest();
    expect(overlapped).toBe(false);
    expect(failures).toEqual([]);
    expect(writes.at(-1)?.changedAt).toBe(30000);
    const worst = Math.max(SESSION_WRITE_MAX_WAIT_MS, writeMs) + writeMs;
    for (let at = 0; at <= 30000; at += 100) {
      const onDisk = writes.find((written) => written.changedAt >= at);
      expect(onDisk, `the change of ${at} ms`).toBeDefined();
      expect((onDisk?.end ?? Infinity) - at, `the change of ${at} ms`).toBeLessThanOrEqual(worst);
    }
  });

  it("drops on cancel a write that fell due behind a slow one", async () => {
    vi.useFakeTimers();
    let title = "slow";
    const written: string[] = [];
    const write = vi.fn(async (content: string) => {
      await new Promise((resolve) => setTimeout(resolve, 5000));
      written.push(content);
    });
    const writer = createSessionWriter(() => tabs(title), write);
    const slow = writer.flush();
    title = "due";
    writer.schedule();
    await vi.advanceTimersByTimeAsync(SESSION_WRITE_DEBOUNCE_MS);
    writer.cancel();
    await vi.runAllTimersAsync();
    await slow;
    expect(written).toEqual([encodeWorkspaceSession(tabs("slow"))]);
  });

  it("skips an unchanged text, and writes a failed text again on the next flush", async () => {
    const failures: unknown[] = [];
    let fail = true;
    const write = vi.fn(() => (fail ? Promise.reject(new Error("disk full")) : Promise.resolve()));
    vi.useFakeTimers();
    const writer = createSessionWriter(() => tabs("same"), write, (error) => failures.push(error));

    writer.schedule();
    await vi.advanceTimersByTimeAsync(SESSION_WRITE_DEBOUNCE_MS);
    expect(failures).toEqual([new Error("disk full")]);

    fail = false;
    await writer.flush();
    await writer.flush();
    expect(write).toHaveBeenCalledTimes(2);
    expect(write.mock.calls[0]).toEqual(write.mock.calls[1]);
  });

  it("cancels the pending write on flush and never overlaps writes", async () => {
    vi.useFakeTimers();
    let title = "first";
    let running = 0;
    let overlapped = false;
    const written: string[] = [];
    const write = vi.fn(async (content: string) => {
      running += 1;
      overlapped ||= running > 1;
      await new Promise((resolve) => setTimeout(resolve, 20));
      written.push(content);
      running -= 1;
    });
    const writer = createSessionWriter(() => tabs(title), write);
    writer.schedule();
    const one = writer.flush();
    title = "second";
    const two = writer.flush();
    // A scheduled write left pending would take this later state when due.
    title = "third";
    const both = Promise.all([one, two]);
    // Once no timer is left, nothing more can be written.
    await vi.runAllTimersAsync();
    await both;
    expect(overlapped).toBe(false);
    expect(written).toEqual([encodeWorkspaceSession(tabs("first")), encodeWorkspaceSession(tabs("second"))]);
  });

  it("writes through the shell's write_workspace_session command by default", async () => {
    const invoke = vi.fn(() => Promise.resolve(null));
    window.__ZUVI_HOST__ = { invoke } as unknown as ZuviHostBridge;
    await createSessionWriter(() => tabs("desk")).flush();
    expect(invoke).toHaveBeenCalledWith("write_workspace_session", { content: encodeWorkspaceSession(tabs("desk")) });

    invoke.mockImplementationOnce(() => Promise.reject("Read-only file system (os error 30)"));
    await expect(createSessionWriter(() => tabs("again")).flush()).rejects.toBe("Read-only file system (os error 30)");
  });
});
