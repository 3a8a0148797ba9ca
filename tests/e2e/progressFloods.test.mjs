// A timeline render whose FFmpeg floods its progress output, with lines
// without pause or with bytes that never end a line: while it runs, the
// application's memory stays where it was and a synchronous command still
// answers at once; the render answers right after FFmpeg's last run, with its
// progress ending at 1.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { ffmpeg, invokeOkInPage, launchApp, makeHome, waitFor } from "./lib/harness.mjs";
import { MIB, residentGrowth } from "./lib/residentMemory.mjs";

// The bounds, against what was measured on two loaded cores: the page's
// round trip to a synchronous command took up to 290 ms during the floods
// (the window's own scheduling under load, about as much with no flood at
// all), the render answered up to 70 ms after FFmpeg's end and the
// application grew by up to 9 MiB. A window that read the floods unbounded
// stops answering during the flood of lines and grows by hundreds of MiB
// during the one without line ends, far past every bound. The main loop's
// own share of the round trip is checked by the native test of the flooded
// render.
const SYNC_ANSWER_MS = 1500;
const ANSWER_AFTER_FFMPEG_MS = 1000;
const MEMORY_GROWTH = 64 * MIB;

describe("progress floods from FFmpeg", () => {
  let home;
  let app;
  let driver;
  let workflowPath;
  let still;
  let floodFile;
  let endsFile;

  before(async () => {
    home = makeHome();
    const folder = path.join(home.root, "Documents", "Flood");
    mkdirSync(path.join(folder, "inputs"), { recursive: true });
    workflowPath = path.join(folder, "Flood.zvw");
    writeFileSync(workflowPath, JSON.stringify({ kind: "zuvi-studio.workflow", nodes: [], edges: [] }));
    still = path.join(folder, "inputs", "still.png");
    ffmpeg("-f", "lavfi", "-i", "smptebars=size=640x360", "-frames:v", "1", still);

    // The machine's FFmpeg behind a wrapper: the first progress run after a
    // flood is set floods standard output before its real work, and every run
    // notes when it ended (milliseconds since 1970).
    floodFile = path.join(home.root, "flood");
    endsFile = path.join(home.root, "ends");
    const wrapper = path.join(home.root, "bin", "ffmpeg");
    mkdirSync(path.dirname(wrapper), { recursive: true });
    writeFileSync(
      wrapper,
      `#!/bin/sh
if [ "$1" = -progress ] && [ -e '${floodFile}' ]; then
  flood=$(cat '${floodFile}'); rm -f '${floodFile}'; sh -c "$flood"
fi
/usr/bin/ffmpeg "$@"
status=$?
date +%s%3N >> '${endsFile}'
exit $status
`,
    );
    chmodSync(wrapper, 0o755);

    app = await launchApp({ home });
    driver = app.driver;
    await waitFor(() => driver.executeScript("return Boolean(window.__ZUVI_HOST__)"), { message: "the host bridge" });
    assert.equal((await invokeOkInPage(driver, "set_ffmpeg_path", { path: wrapper })).source, "own");
    // A first render without a flood, so that what is measured below is the
    // flood and not the first start of the render's code and pages.
    await driver.manage().setTimeouts({ script: 120000 });
    const first = await renderWhileCalling();
    assert.ok(first.answer?.ok, JSON.stringify(first));
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  // Renders a still for a second while the page calls a synchronous command
  // again and again; answers what the page saw.
  const renderWhileCalling = () =>
    driver.executeAsyncScript(
      `const [timeline, workflowPath, done] = arguments;
       const host = window.__ZUVI_HOST__;
       const seen = { fractions: [], answer: null, startedAt: Date.now(), answeredAt: 0, calls: 0, slowestMs: 0 };
       const onProgress = new host.Channel((fraction) => seen.fractions.push(fraction));
       host.invoke("render_timeline", { timeline, workflowPath, outputDir: null, onProgress }).then(
         (value) => { seen.answeredAt = Date.now(); seen.answer = { ok: true, value }; },
         (error) => { seen.answeredAt = Date.now(); seen.answer = { ok: false, error: String(error) }; });
       (async () => {
         while (seen.answer === null) {
           const started = performance.now();
           await host.invoke("get_app_storage_settings", {});
           seen.slowestMs = Math.max(seen.slowestMs, performance.now() - started);
           seen.calls += 1;
           await new Promise((resolve) => setTimeout(resolve, 10));
         }
         done(seen);
       })().catch((error) => done({ ...seen, failure: String(error) }));`,
      {
        name: "Flood",
        aspectRatio: "16:9",
        durationSeconds: 1,
        fps: 30,
        resolution: "480p",
        tracks: [{ kind: "video", clips: [{ kind: "image", name: "Still", asset: { path: still }, startSeconds: 0, durationSeconds: 1 }] }],
      },
      workflowPath,
    );

  const floods = [
    ["progress lines without pause", "/usr/bin/yes out_time_us=0 | /usr/bin/head -c 67108864"],
    ["bytes that never end a line", "/usr/bin/head -c 268435456 /dev/zero"],
  ];
  for (const [name, flood] of floods) {
    it(`keeps memory flat and the window answering through ${name}`, async () => {
      writeFileSync(floodFile, flood);
      rmSync(endsFile, { force: true });
      const { value: seen, growth } = await residentGrowth({ application: app.appPid() }, renderWhileCalling);
      assert.equal(seen.failure, undefined, seen.failure);
      assert.ok(seen.answer.ok, JSON.stringify(seen.answer));
      assert.ok(!existsSync(floodFile), "the flood ran");

      const grown = growth.application.grown;
      console.log(`# ${name}: grew ${(grown / MIB).toFixed(1)} MiB; slowest synchronous answer ${seen.slowestMs.toFixed(1)} ms ` +
        `over ${seen.calls} calls`);
      assert.ok(grown < MEMORY_GROWTH, `the application grew by ${(grown / MIB).toFixed(1)} MiB`);
      assert.ok(seen.calls > 0);
      assert.ok(seen.slowestMs < SYNC_ANSWER_MS, `a synchronous command took ${seen.slowestMs} ms`);

      const ends = readFileSync(endsFile, "utf8").trim().split("\n").map(Number);
      const late = seen.answeredAt - Math.max(...ends);
      console.log(`# ${name}: answered ${late} ms after FFmpeg's last run ended`);
      assert.ok(late < ANSWER_AFTER_FFMPEG_MS, `the render answered ${late} ms after FFmpeg ended`);

      // At most one fraction per 100 ms, the last being the render's end.
      const { fractions } = seen;
      assert.ok(fractions.length <= 3 + (seen.answeredAt - seen.startedAt) / 100, `${fractions.length} fractions`);
      assert.equal(fractions.at(-1), 1);
      assert.ok(fractions.every((f, i) => f >= 0 && f <= 1 && (i === 0 || f >= fractions[i - 1])), JSON.stringify(fractions));
    });
  }
});
