// Many commands at once from the page, answered from the native side's
// workers: every pending reply holds WebKit objects, and every one of them
// must be released on the main thread whichever thread lets go of it last.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invokeOkInPage, launchApp, makeHome, waitFor } from "./lib/harness.mjs";

describe("IPC under load", () => {
  let home;
  let app;

  before(async () => {
    home = makeHome();
    app = await launchApp({ home });
    await waitFor(() => app.driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    home?.remove();
  });

  it("answers thousands of async calls on both roads and releases every reply on the main thread", async () => {
    const result = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const host = window.__ZUVI_HOST__;
      const messages = Array.from({ length: 6000 }, (_, i) => host.invoke("__test_async_echo", { i }));
      const requests = Array.from({ length: 1200 }, (_, i) =>
        fetch("zuvi://localhost/ipc/__test_async_echo", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ i }),
        }).then((reply) => reply.json()));
      Promise.all([Promise.all(messages), Promise.all(requests)]).then(
        ([byMessage, byRequest]) => done({
          messages: byMessage.every((reply, i) => reply.i === i),
          requests: byRequest.every((reply, i) => reply.i === i),
        }),
        (error) => done({ error: String(error) }));
    `);
    assert.deepEqual(result, { messages: true, requests: true });
    // The last releases may still be queued behind the answers.
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await invokeOkInPage(app.driver, "__test_replies_released_off_main_loop"), 0);
  });
});
