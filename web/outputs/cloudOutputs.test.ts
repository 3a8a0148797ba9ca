import { beforeEach, describe, expect, it } from "vitest";

import { storeAuthTokens, useAuthStore } from "../shell";
import { useFakeCloud } from "../shell/api/testing/fakeCloud";
import { installHostMock } from "../test/hostMock";
import {
  cacheCloudThumbnail,
  cachedCloudThumbnailUrl,
  cloudListStorageKey,
  fetchCloudOutputs,
  loadCloudOutputs,
  useCloudOutputsStore,
} from "./cloudOutputs";
import type { OutputAsset } from "./outputsStore";

const cloud = useFakeCloud();
const initial = useCloudOutputsStore.getState();

const user = (id: number) => ({ adminRole: null, avatar: "", credits: 1, email: `u${id}@x`, id, initials: "U", name: `User ${id}` });

async function signInAs(id: number): Promise<void> {
  const tokens = await cloud.signIn();
  storeAuthTokens({ email: "demo@zuvi.studio", jwt: tokens.jwt, refreshToken: tokens.refreshToken, user: user(id) });
  useAuthStore.setState({ user: user(id), isAuthenticated: true });
}

beforeEach(async () => {
  useCloudOutputsStore.setState(initial, true);
  await signInAs(1001);
});

describe("fetchCloudOutputs", () => {
  it("asks for one kind with the list limit and lists only items with a media kind, a key and a URL", async () => {
    const records = await fetchCloudOutputs("all");
    const [request] = await cloud.control.requests({ path: "/assets/cache" });
    expect(request?.query).toBe("?kind=all&limit=180");
    expect(request?.headers.authorization).toMatch(/^Bearer fake-jwt-/);
    expect(records.map((record) => record.key)).toEqual([
      "fixtures/cat.png",
      "fixtures/poster.png",
      "fixtures/clip.mp4",
      "fixtures/tone.wav",
      "shared/one.png",
      "shared/one.png",
    ]);
  });

  it("turns items into cloud records with site URLs, ids, descriptions and generation metadata", async () => {
    const byKey = new Map((await fetchCloudOutputs("all")).map((record) => [record.name, record]));
    expect(byKey.get("cat.png")).toMatchObject({
      id: "asset-cat",
      url: `${cloud.url}/s/zuvi/fixtures/cat.png`,
      meta: "Generated cache / cloud",
      modelName: "flux-pro",
      remoteTaskId: "task-cat",
      remoteStatus: "available",
      status: "saved",
      createdAt: "2026-12-01T10:00:00.000Z",
      metadata: { modelName: "flux-pro", requestPayload: { prompt: "a cat", model: "flux-pro" }, veo3Remixable: false },
    });
    expect(byKey.get("poster.png")).toMatchObject({ id: "cloud-cache-fixtures-poster-png", meta: "Uploaded cache / cloud" });
    const clip = byKey.get("clip.mp4");
    expect(clip?.url).toBe("http://minio.internal:9100/zuvi/fixtures/clip.mp4");
    expect(clip?.firstFrameUrl).toBe(`${cloud.url}/s/zuvi/fixtures/clip_first.jpg`);
    expect(clip?.metadata).toMatchObject({ veo3Remixable: true, gpuGenerationMs: 60000, studioNodeElapsedMs: 81000, resultPayload: {} });
    expect(byKey.get("tone.wav")?.metadata).toMatchObject({
      title: "Tone",
      tags: "calm",
      lyricsTimeline: [
        { startSeconds: 1, endSeconds: 3.5, text: "First" },
        { startSeconds: 3.5, text: "Second" },
      ],
    });
    const shared = (await fetchCloudOutputs("image")).filter((record) => record.key === "shared/one.png");
    expect(shared.map((record) => record.id)).toEqual(["cloud-cache-shared-one-png", "cloud-cache-shared-one-png"]);
  });
});

describe("loadCloudOutputs", () => {
  it("stores the list and the retention, and keeps a browser copy under the owner", async () => {
    await loadCloudOutputs("video");
    const state = useCloudOutputsStore.getState();
    expect(state).toMatchObject({ owner: "1001", loading: false, error: null });
    expect(state.lists.video?.items.map((record) => record.key)).toEqual(["fixtures/clip.mp4"]);
    await expect.poll(() => useCloudOutputsStore.getState().keptDays).toBe(30);
    const stored = JSON.parse(localStorage.getItem(cloudListStorageKey("1001", "video")) ?? "null");
    expect(stored.items).toEqual(state.lists.video?.items);
  });

  it("sets the error and keeps the lists when the request fails; a failed retention changes nothing", async () => {
    await loadCloudOutputs("image");
    const lists = useCloudOutputsStore.getState().lists;
    await cloud.control.setKnobs({
      faults: [
        { path: "/assets/cache", reply: { status: 503, json: { error: "Storage is resting" } } },
        { path: "/user/output-retention", reply: { status: 500, json: { error: "no" } } },
      ],
    });
    await loadCloudOutputs("image");
    expect(useCloudOutputsStore.getState()).toMatchObject({ error: "Storage is resting", keptDays: 30, loading: false });
    expect(useCloudOutputsStore.getState().lists).toBe(lists);
  });

  it("empties the lists at once for another user and shows that user's stored copy until the answer", async () => {
    await loadCloudOutputs("all");
    const copy: OutputAsset = { id: "kept", kind: "image", name: "kept.png" };
    localStorage.setItem(cloudListStorageKey("2002", "all"), JSON.stringify({ items: [copy], loadedAt: 5 }));
    await cloud.control.setKnobs({ delays: { "/assets/cache": 300 } });
    await signInAs(2002);
    const pending = loadCloudOutputs("all");
    expect(useCloudOutputsStore.getState()).toMatchObject({ owner: "2002", loading: true, lists: { all: { items: [copy], loadedAt: 5 } } });
    await pending;
    expect(useCloudOutputsStore.getState().lists.all?.items).toHaveLength(6);
  });

  it.each([
    ["text that is not JSON", "{oops"],
    ["items that are not a list", JSON.stringify({ items: {}, loadedAt: 1 })],
    ["a missing time", JSON.stringify({ items: [] })],
  ])("ignores a stored copy holding %s", async (_name, text) => {
    localStorage.setItem(cloudListStorageKey("1001", "text"), text);
    await cloud.control.setKnobs({ delays: { "/assets/cache": 200 } });
    const pending = loadCloudOutputs("text");
    expect(useCloudOutputsStore.getState().lists.text).toBeUndefined();
    await pending;
    expect(useCloudOutputsStore.getState().lists.text?.items).toEqual([]);
  });
});

describe("cloud thumbnails", () => {
  it("asks the cache for an image's _thumb.jpg first and then for the image itself", async () => {
    const host = installHostMock({ config: { apiBase: cloud.url } });
    host.failOnce("cache_cloud_media", "Download failed: 404");
    host.reply("cache_cloud_media", "/cache/cloud-media/photo.png");
    const photo: OutputAsset = { id: "p", kind: "image", name: "photo.png", key: "a/b/photo.png", url: "https://cdn/photo.png" };
    const url = await cacheCloudThumbnail(photo);
    expect(host.callsOf("cache_cloud_media").map((call) => [call.wire?.key, call.wire?.url])).toEqual([
      ["a/b/photo_thumb.jpg", `${cloud.url}/s/zuvi/a/b/photo_thumb.jpg`],
      ["a/b/photo.png", "https://cdn/photo.png"],
    ]);
    expect(url).toContain(encodeURIComponent("/cache/cloud-media/photo.png"));
    expect(cachedCloudThumbnailUrl(photo)).toBe(url);
  });

  it("warns once of a low disk and does not try a failed key again", async () => {
    const host = installHostMock({ config: { apiBase: cloud.url } });
    host.fail("cache_cloud_media", "DISK_SPACE_LOW: /home has 300 MB free");
    const clip: OutputAsset = { id: "c", kind: "video", name: "c.mp4", key: "v/c.mp4", thumbnailKey: "v/c_thumb.jpg" };
    await expect(cacheCloudThumbnail(clip)).resolves.toBeUndefined();
    await expect(cacheCloudThumbnail(clip)).resolves.toBeUndefined();
    expect(host.callsOf("cache_cloud_media")).toHaveLength(1);
    await expect(cacheCloudThumbnail({ id: "t", kind: "text", name: "t.txt", key: "t" })).resolves.toBeUndefined();
  });
});
