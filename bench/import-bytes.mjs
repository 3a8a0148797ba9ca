// A dropped file's import in the real window: importDroppedFiles of a large
// File (its bytes go one way, as the raw body of the import command) against
// the raw-body echo of the same bytes (there and back), and against
// sha256sum plus cp of the same file, all in one run. Best of RUNS each.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { openSync, closeSync, readdirSync, rmSync, writeSync } from "node:fs";
import path from "node:path";
import { launchApp, makeHome } from "../tests/e2e/lib/harness.mjs";

const sizeMb = Number(process.env.SIZE_MB ?? 200);
const runs = Number(process.env.RUNS ?? 3);

/** Calls page code in the window and answers its value, or throws its error. */
async function inPage(driver, body, ...args) {
  const answer = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    ...args,
  );
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
}

function timed(work) {
  const start = process.hrtime.bigint();
  work();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const home = makeHome();
const source = path.join(home.root, "dropped.bin");
const fd = openSync(source, "w");
for (let written = 0; written < sizeMb; written += 8) writeSync(fd, randomBytes(Math.min(8, sizeMb - written) * 1024 * 1024));
closeSync(fd);

const app = await launchApp({ home });
try {
  await app.driver.manage().setTimeouts({ script: 600000 });
  const draft = path.join(home.root, "Documents", ".runtime", "Import Bench", "Import Bench.zvw");
  const inputs = path.join(path.dirname(draft), "inputs");
  await inPage(app.driver, "while (!window.__ZUVI_TEST__) await new Promise((r) => setTimeout(r, 50));");
  await inPage(
    app.driver,
    `const [draft, source] = args;
     await window.__ZUVI_HOST__.invoke("ensure_workflow_draft", { path: draft });
     await window.__ZUVI_TEST__.call("workflow.setActiveWorkflowPath", draft);
     const response = await fetch(window.__ZUVI_HOST__.toAssetUrl(source));
     if (!response.ok) throw new Error("asset server answered " + response.status);
     window.__benchFile = new File([await response.blob()], "dropped.mp4", { type: "video/mp4" });`,
    draft,
    source,
  );

  const best = { pair: Infinity, echo: Infinity, import: Infinity };
  for (let run = 0; run < runs; run++) {
    const copy = path.join(home.root, "copy.bin");
    rmSync(copy, { force: true });
    best.pair = Math.min(best.pair, timed(() => {
      execFileSync("sha256sum", [source]);
      execFileSync("cp", [source, copy]);
    }));
    rmSync(copy, { force: true });

    const echoMs = await inPage(
      app.driver,
      `const file = window.__benchFile;
       const start = performance.now();
       const reply = await window.__ZUVI_HOST__.invoke("__test_echo", new Uint8Array(await file.arrayBuffer()));
       const elapsed = performance.now() - start;
       if (reply.byteLength !== file.size) throw new Error("short echo");
       return elapsed;`,
    );
    best.echo = Math.min(best.echo, echoMs);

    for (const name of readdirSync(inputs)) rmSync(path.join(inputs, name));
    const imported = await inPage(
      app.driver,
      `const file = window.__benchFile;
       const start = performance.now();
       const [stored] = await window.__ZUVI_TEST__.call("outputs.importDroppedFiles", [file], ["video"]);
       return { elapsed: performance.now() - start, sizeBytes: stored.file.sizeBytes };`,
    );
    if (imported.sizeBytes !== sizeMb * 1024 * 1024) throw new Error(`imported ${imported.sizeBytes} bytes`);
    best.import = Math.min(best.import, imported.elapsed);
  }

  const ms = (value) => `${value.toFixed(0)} ms`;
  const toEcho = best.import / best.echo;
  console.log(`${sizeMb} MB, best of ${runs}`);
  console.log(`__test_echo (there and back):  ${ms(best.echo)}`);
  console.log(`sha256sum + cp:                ${ms(best.pair)}`);
  console.log(`importDroppedFiles:            ${ms(best.import)}`);
  console.log(`ratio to the echo ${toEcho.toFixed(2)} (target: <= 0.6) ${toEcho <= 0.6 ? "ok" : "SLOW"}`);
  console.log(`ratio to sha256sum + cp ${(best.import / best.pair).toFixed(2)}`);
} finally {
  await app.quit();
  home.remove();
}
