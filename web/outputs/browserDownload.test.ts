// Outside the desktop application results are fetched by the page and kept
// as in-memory files; here against the fake cloud over loopback.
import { describe, expect, it } from "vitest";

import { readOutputFile } from "../bridge";
import { useFakeCloudServer } from "../shell/api/testing/fakeCloud";
import { storageUrl } from "../../tests/fake-cloud/routes/storage.mjs";
import { fetchOutputMedia } from "./persistOutputs";

const WORKFLOW = "/w/Flow/Flow.zvw";
// The server alone: with no host bridge installed the page takes the browser path.
const cloud = useFakeCloudServer();

describe("fetchOutputMedia in the browser", () => {
  // The first request for a medium runs FFmpeg, which a busy machine may take seconds to start.
  it("stores the fetched bytes with their type and digest, reporting progress from zero", { timeout: 60_000 }, async () => {
    const progress: { receivedBytes: number; totalBytes: number | null }[] = [];
    const fetched = await fetchOutputMedia(WORKFLOW, "cat.png", "image", storageUrl(cloud.url, "fixtures/cat.png"), (update) =>
      progress.push(update),
    );
    const stored = await readOutputFile(fetched.file.path);
    const bytes = new Uint8Array(stored.bytes);
    expect(Array.from(bytes.slice(0, 8))).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    expect(fetched).toMatchObject({ mimeType: "image/png", file: { path: "/w/Flow/outputs/cat.png", kind: "image", sizeBytes: bytes.length } });
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    expect(fetched.sha256).toBe(Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join(""));
    expect(progress[0]).toEqual({ receivedBytes: 0, totalBytes: bytes.length });
  });

  it("names an image without extension after its content type", async () => {
    await cloud.control.setKnobs({ faults: [{ path: "/s/zuvi/u/shot", reply: { status: 200, raw: "RIFF0000WEBPVP8 ", contentType: "image/webp" } }] });
    const fetched = await fetchOutputMedia(WORKFLOW, "shot", "image", `${cloud.url}/s/zuvi/u/shot`);
    expect(fetched.file.name).toBe("shot.webp");
  });

  it.each([
    ["an unsuccessful status", { status: 404, json: { error: "Not found" } }, "video", "Download failed: 404"],
    ["an empty medium", { status: 200, raw: "", contentType: "video/mp4" }, "video", "Downloaded output media is empty."],
  ] as const)("fails on %s and stores nothing", async (_name, reply, kind, message) => {
    await cloud.control.setKnobs({ faults: [{ path: "/s/zuvi/u/broken", reply }] });
    await expect(fetchOutputMedia(WORKFLOW, "broken.mp4", kind, `${cloud.url}/s/zuvi/u/broken`)).rejects.toThrow(message);
    await expect(readOutputFile("/w/Flow/outputs/broken.mp4")).rejects.toThrow("Reading local output files requires the desktop app.");
  });

  it("stores an empty text", async () => {
    await cloud.control.setKnobs({ faults: [{ path: "/s/zuvi/u/empty.txt", reply: { status: 200, raw: "", contentType: "text/plain" } }] });
    const fetched = await fetchOutputMedia(WORKFLOW, "empty.txt", "text", `${cloud.url}/s/zuvi/u/empty.txt`);
    expect(fetched.file.sizeBytes).toBe(0);
  });
});
