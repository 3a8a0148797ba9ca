// A 200 MiB local file uploaded as a run's input in the real window, against
// the fake cloud: the run's input preparation reads it as a Blob (raw bytes
// from the asset server, never JSON numbers) and posts it to the service. The
// resident memory of the application and of its web process must grow by
// less than twice the file; the figures are printed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { callFrontEnd } from "./lib/harness.mjs";
import { SIZE, appProcesses, report, residentGrowth, startStudioOnDraft, writeLargeFile } from "./lib/residentMemory.mjs";

describe("a large run input", () => {
  let studio;
  let cloud;
  let app;
  let driver;
  let folder;
  let draft;

  before(async () => {
    studio = await startStudioOnDraft();
    ({ cloud, app, driver, folder, draft } = studio);
  });

  after(async () => {
    await studio?.stop();
  });

  const processes = () => appProcesses(app);

  it("uploads a 200 MiB local file as a run's input", async () => {
    const clip = path.join(folder, "outputs", "long take.mp4");
    mkdirSync(path.dirname(clip), { recursive: true });
    writeLargeFile(clip, Buffer.from("\0\0\0\x18ftypmp42"));
    const output = { id: "big-take", kind: "video", name: "long take.mp4", path: clip, remoteStatus: "local-only" };
    await callFrontEnd(driver, "outputs.addOutput", output);
    const request = {
      id: "node-request-big",
      nodeId: "n-big",
      definition: { category: "generation", id: "zuvi.video.seedance", outputKind: "video", title: "Seedance", version: "1.0.0" },
      inputBindings: [
        {
          inputSource: "direct",
          kind: "video",
          targetPortId: "referenceVideo",
          targetHandleId: "referenceVideo",
          sourceNodeId: "n-big",
          sourceNodeTitle: "long take.mp4",
          sourcePortId: "referenceVideo",
          sourceOutputAssetIds: ["big-take"],
          directInputAssets: [output],
        },
      ],
    };

    const { value: prepared, growth } = await residentGrowth(processes(), () =>
      callFrontEnd(driver, "outputs.prepareRemoteInputs", request, draft),
    );
    report("200 MiB run input upload", growth);
    assert.equal(prepared.length, 1, JSON.stringify(prepared));
    assert.match(prepared[0].asset.key, /^uploads\/big-take\//);
    const uploads = (await cloud.control("/__control/requests")).filter((entry) => entry.method === "POST" && entry.path === "/assets/upload");
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].headers["x-zuvi-node-request"], "node-request-big");
    // The service holds the file byte for byte.
    const served = Buffer.from(await (await fetch(prepared[0].asset.url)).arrayBuffer());
    assert.equal(served.length, SIZE);
    const digest = (bytes) => createHash("sha256").update(bytes).digest("hex");
    assert.equal(digest(served), execFileSync("sha256sum", [clip], { encoding: "utf8" }).split(" ")[0], "the uploaded bytes");
    assert.ok(existsSync(path.join(folder, "outputs", ".zuvi", "metadata", "outputs", "big-take.json")));
    for (const [name, figures] of Object.entries(growth)) {
      assert.ok(figures.grown < 2 * SIZE, `${name} grew ${figures.grown} bytes`);
    }
  });
});
