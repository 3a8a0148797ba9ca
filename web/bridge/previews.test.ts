import { describe, expect, it, vi } from "vitest";
import { installHostMock, MOCK_ASSET_ORIGIN } from "../test/hostMock";
import { resolveMediaPreviewUrl, toAssetUrl } from "./index";

// Each test uses its own paths: the route caches live as long as the page.

function commandsOf(host: ReturnType<typeof installHostMock>): string[] {
  return host.calls.map((call) => call.command);
}

describe("resolveMediaPreviewUrl", () => {
  it("takes the asset route first and shares one pending URL per path", async () => {
    const host = installHostMock({ strict: true });
    host.reply("resolve_media_preview_path", (call) => `/canonical${String(call.wire?.path)}`);
    const [a, b] = await Promise.all([resolveMediaPreviewUrl("/m/one.png"), resolveMediaPreviewUrl("/m/one.png")]);
    expect(a).toBe(`${MOCK_ASSET_ORIGIN}/${encodeURIComponent("/canonical/m/one.png")}`);
    expect(b).toBe(a);
    await expect(resolveMediaPreviewUrl("/m/one.png")).resolves.toBe(a);
    expect(commandsOf(host)).toEqual(["resolve_media_preview_path"]);
  });

  it("falls back to a blob of the bytes typed by the extension", async () => {
    const host = installHostMock({ strict: true });
    const created = vi.spyOn(URL, "createObjectURL");
    host.fail("resolve_media_preview_path", "Media file is outside the asset scope.");
    host.reply("read_media_preview_bytes", new Uint8Array([1, 2, 3]).buffer);
    const url = await resolveMediaPreviewUrl("/m/clip.M4V");
    expect(url).toMatch(/^blob:/);
    const blob = created.mock.calls.at(-1)?.[0] as Blob;
    expect(blob.type).toBe("video/mp4");
    expect(blob.size).toBe(3);
    expect(commandsOf(host)).toEqual(["resolve_media_preview_path", "read_media_preview_bytes"]);
  });

  it("takes the bytes route first on refresh, without emptying the asset cache", async () => {
    const host = installHostMock({ strict: true });
    host.reply("resolve_media_preview_path", "/m/two.wav");
    host.reply("read_media_preview_bytes", [9, 9]);
    const asset = await resolveMediaPreviewUrl("/m/two.wav");
    const refreshed = await resolveMediaPreviewUrl("/m/two.wav", { refresh: true });
    expect(refreshed).toMatch(/^blob:/);
    expect(refreshed).not.toBe(asset);
    await expect(resolveMediaPreviewUrl("/m/two.wav")).resolves.toBe(asset);
    await expect(resolveMediaPreviewUrl("/m/two.wav", { preferBlob: true })).resolves.toBe(refreshed);
    expect(commandsOf(host)).toEqual(["resolve_media_preview_path", "read_media_preview_bytes"]);
  });

  it("reads fresh bytes on every refresh and revokes the Blob URL it replaces", async () => {
    const host = installHostMock({ strict: true });
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    host.replyOnce("read_media_preview_bytes", [1]);
    host.replyOnce("read_media_preview_bytes", [2, 2]);
    const first = await resolveMediaPreviewUrl("/m/four.png", { preferBlob: true });
    const fresh = await resolveMediaPreviewUrl("/m/four.png", { refresh: true });
    expect(fresh).not.toBe(first);
    expect(revoked).toHaveBeenCalledWith(first);
    await expect(resolveMediaPreviewUrl("/m/four.png", { preferBlob: true })).resolves.toBe(fresh);
    expect(commandsOf(host)).toEqual(["read_media_preview_bytes", "read_media_preview_bytes"]);
  });

  it("answers the second route's failure and forgets both, so the next call tries again", async () => {
    const host = installHostMock({ strict: true });
    host.failOnce("resolve_media_preview_path", "asset failed");
    host.failOnce("read_media_preview_bytes", "Media file 'x' does not exist.");
    await expect(resolveMediaPreviewUrl("/m/three.png")).rejects.toBe("Media file 'x' does not exist.");
    host.reply("resolve_media_preview_path", "/m/three.png");
    await expect(resolveMediaPreviewUrl("/m/three.png")).resolves.toContain(MOCK_ASSET_ORIGIN);
    expect(commandsOf(host)).toEqual(["resolve_media_preview_path", "read_media_preview_bytes", "resolve_media_preview_path"]);
  });

  it("turns paths into asset URLs only inside the desktop application", () => {
    expect(toAssetUrl("/m/a b.png")).toBe("/m/a b.png");
    installHostMock();
    expect(toAssetUrl("/m/a b.png")).toBe(`${MOCK_ASSET_ORIGIN}/${encodeURIComponent("/m/a b.png")}`);
  });
});
