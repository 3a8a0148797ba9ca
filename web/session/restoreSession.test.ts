import { beforeEach, describe, expect, it, vi } from "vitest";

import { installHostMock, MOCK_ASSET_ORIGIN, type HostMock } from "../test/hostMock";
import { restoreWorkspaceSession } from "./restoreSession";
import { WORKSPACE_SESSION_KIND, WORKSPACE_SESSION_SCHEMA_VERSION } from "./workspaceSession";

let host: HostMock;
beforeEach(() => {
  host = installHostMock();
});

const assetUrl = (path: string) => `${MOCK_ASSET_ORIGIN}/${encodeURIComponent(path)}`;

const graph = (nodes: unknown[]) => ({ defaults: {}, edges: [], nodes, schemaVersion: "1.0" });

function sessionText(workflows: unknown[], assets: unknown[] = []) {
  return JSON.stringify({
    kind: WORKSPACE_SESSION_KIND,
    schemaVersion: WORKSPACE_SESSION_SCHEMA_VERSION,
    activeWorkflowId: "w1",
    workflows,
    assets,
  });
}

const nodesOf = (session: Awaited<ReturnType<typeof restoreWorkspaceSession>>, index = 0) =>
  (session?.workflows[index]?.graph as { nodes: Record<string, unknown>[] }).nodes;

describe("restoreWorkspaceSession", () => {
  it.each([
    ["processing without a remote task", { status: "processing", taskId: "t", progress: 40 }, { status: "idle" }],
    ["queued with an empty remote task", { status: "queued", taskId: "t", remoteTaskId: "" }, { status: "idle" }],
    [
      "processing with a remote task",
      { status: "processing", taskId: "t", remoteTaskId: "r-1" },
      { status: "processing", taskId: "t", remoteTaskId: "r-1" },
    ],
    ["failed", { status: "failed", taskId: "t", error: "x" }, { status: "failed", taskId: "t", error: "x" }],
  ])("restores a run %s", async (_label, run, expected) => {
    host.reply("read_workspace_session", sessionText([{ id: "w1", title: "One", graph: graph([{ id: "n", run }]) }]));
    const session = await restoreWorkspaceSession();
    expect(nodesOf(session)[0]?.run).toEqual(expected);
  });

  it("makes preview URLs again from the paths, one call at a time, and keeps a member whose file cannot be shown", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    let inFlight = 0;
    let most = 0;
    host.reply("resolve_media_preview_path", async (call) => {
      const path = call.wire?.path as string;
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight -= 1;
      if (path.includes("gone")) throw new Error("Media file not found");
      return path;
    });
    host.fail("read_media_preview_bytes", "Media file not found");
    const direct = { id: "direct-1", name: "in.png", kind: "image", path: "/r/inputs/in.png" };
    host.reply(
      "read_workspace_session",
      sessionText(
        [{ id: "w1", title: "One", graph: graph([{ id: "n", run: { status: "idle" }, directInputAssets: { image: [direct] } }]) }],
        [
          { id: "a", name: "a.mp4", kind: "video", path: "/r/outputs/a.mp4", url: "blob:zuvi://localhost/1", thumbnailPath: "/r/outputs/a.jpg" },
          { id: "b", name: "b.png", kind: "image", path: "/r/outputs/gone.png", url: "http://example.test/b.png" },
        ],
      ),
    );

    const session = await restoreWorkspaceSession();

    expect(most).toBe(1);
    expect(session?.assets.map((asset) => asset.id)).toEqual(["a", "b", "direct-1"]);
    const [a, b, restoredDirect] = session?.assets ?? [];
    expect(a).toMatchObject({ url: assetUrl("/r/outputs/a.mp4"), thumbnailUrl: assetUrl("/r/outputs/a.jpg") });
    expect(b?.url).toBe("http://example.test/b.png");
    expect(warn).toHaveBeenCalledWith("[WorkspaceSession] Could not restore local media preview", expect.anything());
    // The graph's direct input is the very record the outputs store gets.
    const input = (nodesOf(session)[0]?.directInputAssets as { image: unknown[] }).image[0];
    expect(input).toBe(restoredDirect);
    expect(restoredDirect).toMatchObject({ url: assetUrl("/r/inputs/in.png") });
  });

  it("drops a workflow whose graph the reader refuses, and answers null without a session or a usable workflow", async () => {
    const accepted = { id: "w1", title: "One", graph: graph([]) };
    const refused = { id: "w2", title: "Two", graph: { ...graph([]), refuse: true } };
    host.replyOnce("read_workspace_session", sessionText([accepted, refused]));
    const acceptGraph = (value: unknown) => !(value as { refuse?: boolean }).refuse;
    expect((await restoreWorkspaceSession({ acceptGraph }))?.workflows.map((workflow) => workflow.id)).toEqual(["w1"]);

    host.replyOnce("read_workspace_session", sessionText([refused]));
    expect(await restoreWorkspaceSession({ acceptGraph })).toBeNull();
    host.replyOnce("read_workspace_session", JSON.stringify({ kind: "other", schemaVersion: "1.0", workflows: [accepted] }));
    expect(await restoreWorkspaceSession()).toBeNull();
    host.replyOnce("read_workspace_session", null);
    expect(await restoreWorkspaceSession()).toBeNull();
    host.replyOnce("read_workspace_session", "{not json");
    await expect(restoreWorkspaceSession()).rejects.toThrow(SyntaxError);
  });
});
