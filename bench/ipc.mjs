// IPC figures of the real window: round trips of a small synchronous and a
// small asynchronous command, and the throughput of a 10 MB raw reply.
import { launchApp, makeHome } from "../tests/e2e/lib/harness.mjs";

const home = makeHome();
const app = await launchApp({ home });
try {
  await app.driver.executeScript("return !!window.__ZUVI_HOST__");
  const figures = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const host = window.__ZUVI_HOST__;
    const batch = 10;
    async function roundTrips(command, args) {
      for (let i = 0; i < 50; i++) await host.invoke(command, args);  // warm up
      const perCall = [];
      // The page's clock has 1 ms steps: time batches of calls, not single ones.
      for (let b = 0; b < 1000 / batch; b++) {
        const start = performance.now();
        for (let i = 0; i < batch; i++) await host.invoke(command, args);
        perCall.push((performance.now() - start) / batch);
      }
      perCall.sort((a, b) => a - b);
      return { median: perCall[Math.floor(perCall.length / 2)], p99: perCall[Math.floor(perCall.length * 0.99)] };
    }
    (async () => {
      const sync = await roundTrips("cancel_timeline_render", {});
      const async_ = await roundTrips("__test_async_echo", { n: 1 });
      const bytes = new Uint8Array(10 * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
      await host.invoke("__test_echo", bytes);
      const runs = [];
      for (let r = 0; r < 5; r++) {
        const start = performance.now();
        const reply = await host.invoke("__test_echo", bytes);
        runs.push(performance.now() - start);
        if (reply.byteLength !== bytes.length) throw new Error("short reply");
      }
      runs.sort((a, b) => a - b);
      done({ sync, async: async_, echoMs: runs[2] });
    })().catch((error) => done({ error: String(error) }));
  `);
  if (figures.error) throw new Error(figures.error);
  const ms = (value) => `${value.toFixed(3)} ms`;
  console.log(`synchronous command:  median ${ms(figures.sync.median)}, p99 ${ms(figures.sync.p99)} (target median <= 0.3 ms)`);
  console.log(`asynchronous command: median ${ms(figures.async.median)}, p99 ${ms(figures.async.p99)} (target median <= 0.5 ms)`);
  const megabytes = 10;
  console.log(`10 MB raw body echoed: ${ms(figures.echoMs)} round trip, ${(megabytes / (figures.echoMs / 1000)).toFixed(0)} MB/s of reply (10 MB up and 10 MB back)`);
} finally {
  await app.quit();
  home.remove();
}
