import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { LocalOutputEntry } from "../bridge";
import type { StorageSpace } from "../bridge/types";
import { setActiveWorkflowPath } from "../model";
import { createLowDiskWarnings } from "../session";
import { installHostMock, MOCK_ASSET_ORIGIN, type HostMock } from "../test/hostMock";
import { connectOutputsPorts } from "./ports";
import { cacheCloudMediaOnce, refreshLocalOutputs, useLocalOutputsStore, withLocalCopy } from "./localOutputs";

let host: HostMock;
let disconnectGuard: () => void = () => undefined;

beforeEach(() => {
  host = installHostMock();
  useLocalOutputsStore.setState({ local: [], byKey: new Map() });
});

afterEach(() => {
  setActiveWorkflowPath(null);
  disconnectGuard();
});

const entry = (path: string, extra: Partial<LocalOutputEntry> = {}): LocalOutputEntry => ({
  path,
  name: path.split("/").at(-1) ?? path,
  kind: "image",
  sizeBytes: 4,
  modifiedAtMs: 1_700_000_000_000,
  workflowPath: "/w/A/A.zvw",
  workflowName: "A",
  ...extra,
});

describe("refreshLocalOutputs", () => {
  it("lists the media files of the active workflow's tree and keys each remote key to its first file", async () => {
    setActiveWorkflowPath("/w/A/A.zvw");
    host.reply("list_local_outputs", [
      entry("/w/A/outputs/new.png", { key: "u/cat.png", metadataPath: "/w/A/outputs/.zuvi/metadata/outputs/n.json" }),
      entry("/w/B/outputs/old.png", { key: "u/cat.png", workflowName: "B" }),
      entry("/w/A/outputs/notes.pdf", { kind: "document", key: "u/notes.pdf" }),
      entry("/w/A/outputs/mine.png"),
    ]);
    await refreshLocalOutputs();
    expect(host.lastCall("list_local_outputs").wire).toEqual({ workflowPath: "/w/A/A.zvw" });
    const { local, byKey } = useLocalOutputsStore.getState();
    expect(local.map((record) => [record.path, record.remoteStatus, record.meta])).toEqual([
      ["/w/A/outputs/new.png", "available", "A"],
      ["/w/B/outputs/old.png", "available", "B"],
      ["/w/A/outputs/mine.png", "local-only", "A"],
    ]);
    expect([...byKey.keys()]).toEqual(["u/cat.png"]);
    expect(byKey.get("u/cat.png")?.path).toBe("/w/A/outputs/new.png");

    const cloud = { id: "cloud-cache-u-cat-png", kind: "image" as const, name: "cat.png", key: "u/cat.png", url: "https://cdn/cat.png" };
    expect(withLocalCopy(cloud)).toMatchObject({
      id: "cloud-cache-u-cat-png",
      path: "/w/A/outputs/new.png",
      url: `${MOCK_ASSET_ORIGIN}/${encodeURIComponent("/w/A/outputs/new.png")}`,
      metadataPath: "/w/A/outputs/.zuvi/metadata/outputs/n.json",
    });
    expect(withLocalCopy({ ...cloud, key: "u/other.png" })).toEqual({ ...cloud, key: "u/other.png" });
  });

  it("keeps the newer listing when an older call answers last", async () => {
    let answerFirst: (entries: LocalOutputEntry[]) => void = () => undefined;
    host.replyOnce("list_local_outputs", () => new Promise<LocalOutputEntry[]>((resolve) => (answerFirst = resolve)));
    host.replyOnce("list_local_outputs", [entry("/w/A/outputs/second.png")]);
    const first = refreshLocalOutputs();
    await refreshLocalOutputs();
    answerFirst([entry("/w/A/outputs/first.png")]);
    await first;
    expect(useLocalOutputsStore.getState().local.map((record) => record.path)).toEqual(["/w/A/outputs/second.png"]);
  });
});

describe("cacheCloudMediaOnce", () => {
  const low: StorageSpace = { workflow: { disk: "/", freeBytes: 1, low: true }, cache: { disk: "/", freeBytes: 1, low: true } };

  it("downloads a key once, warns once of a low disk across keys, and never tries a failed key again", async () => {
    host.reply("storage_space", low);
    disconnectGuard = connectOutputsPorts({ diskGuard: createLowDiskWarnings(() => null) });
    host.replyOnce("cache_cloud_media", "/cache/cloud-media/a.png");
    host.fail("cache_cloud_media", "DISK_SPACE_LOW: /home has 300 MB free");

    const first = await Promise.all([cacheCloudMediaOnce("k/a.png", "https://cdn/a.png"), cacheCloudMediaOnce("k/a.png", "https://cdn/a.png")]);
    expect(first).toEqual(["/cache/cloud-media/a.png", "/cache/cloud-media/a.png"]);
    await expect(cacheCloudMediaOnce("k/b.png", "https://cdn/b.png")).resolves.toBeUndefined();
    await expect(cacheCloudMediaOnce("k/c.png", "https://cdn/c.png")).resolves.toBeUndefined();
    await expect(cacheCloudMediaOnce("k/b.png", "https://cdn/b.png")).resolves.toBeUndefined();
    expect(host.callsOf("cache_cloud_media").map((call) => call.wire?.key)).toEqual(["k/a.png", "k/b.png", "k/c.png"]);
    await expect.poll(() => host.callsOf("plugin:dialog|message").length).toBe(1);
    expect(host.callsOf("plugin:dialog|message")[0]?.wire).toMatchObject({ title: "Low Disk Space", kind: "warning" });
  });

  it.each([
    ["no key", undefined, "https://cdn/x.png"],
    ["an empty key", "", "https://cdn/x.png"],
    ["a URL that is not remote", "k/x.png", "blob:zuvi://localhost/1"],
  ])("asks nothing for %s", async (_name, key, url) => {
    await expect(cacheCloudMediaOnce(key, url)).resolves.toBeUndefined();
    expect(host.callsOf("cache_cloud_media")).toEqual([]);
  });
});
