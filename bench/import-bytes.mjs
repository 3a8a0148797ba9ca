// A dropped file's import in the real window: importDroppedFiles of a large
// File (the engine streams it to the loopback asset server, where the host
// hashes and writes it as it arrives) against sha256sum plus cp of the same
// bytes. Two Files of the same bytes: one the page holds in memory (fetched),
// and one backed by the file on disk, as a drop or a file picker gives (here
// set on a file input). Rounds alternate between the pair and the imports so
// that all see the same load; the medians are compared. Goal: the import
// takes at most twice the pair.
//
// Beside them the path road, which files dragged in from the desktop take:
// the window hands the page files backed by their paths, and the imports copy
// from the path without any bytes crossing into the page. Measured as the
// Files panel imports such a file (import_project_files with its source path,
// into the workflow's inputs folder) and as the canvas and the timeline do
// (importDroppedFiles, stored by content). Goal: at most 1.5 times the pair.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { openSync, closeSync, readdirSync, rmSync, writeSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import { launchApp, makeHome } from "../tests/e2e/lib/harness.mjs";
import { loadAverage } from "./lib/verdict.mjs";

const sizeMb = Number(process.env.SIZE_MB ?? 200);
const rounds = Math.max(3, Number(process.env.RUNS ?? 3));
const GOAL = 2;
const PATH_GOAL = 1.5;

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

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const home = makeHome();
const source = path.join(home.root, "dropped.bin");
const fd = openSync(source, "w");
for (let written = 0; written < sizeMb; written += 8) writeSync(fd, randomBytes(Math.min(8, sizeMb - written) * 1024 * 1024));
closeSync(fd);

const loadBefore = loadAverage();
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
     window.__benchFile = new File([await response.blob()], "dropped.mp4", { type: "video/mp4" });
     const input = document.createElement("input");
     input.type = "file";
     input.id = "bench-file-input";
     input.style.cssText = "position:fixed;left:0;top:0;z-index:2147483647";
     document.body.appendChild(input);`,
    draft,
    source,
  );
  await (await app.driver.findElement(By.id("bench-file-input"))).sendKeys(source);
  await inPage(
    app.driver,
    `const input = document.getElementById("bench-file-input");
     const picked = input.files[0];
     input.remove();
     window.__benchDiskFile = new File([picked], "dropped.mp4", { type: "video/mp4" });`,
  );

  // The Files panel imports into a folder of a listed project tree.
  await inPage(app.driver, `await window.__ZUVI_HOST__.invoke("get_workflow_tree", { workflowPath: args[0] });`, draft);
  const projectTarget = `project|${path.dirname(draft)}|inputs`;

  const pair = [];
  const imports = { memory: [], disk: [] };
  const pathImports = { project: [], dropped: [] };
  const emptyInputs = () => {
    for (const name of readdirSync(inputs)) rmSync(path.join(inputs, name));
  };
  // A file as the window hands one dragged in from the desktop: its path, its size, no bytes.
  const pathBackedFile = `const made = new File([], "dropped.mp4", { type: "video/mp4" });
     Object.defineProperty(made, "path", { value: args[0], enumerable: true });
     Object.defineProperty(made, "size", { value: args[1] });`;
  const projectImportOf = async () => {
    emptyInputs();
    const imported = await inPage(
      app.driver,
      `const start = performance.now();
       const { imported } = await window.__ZUVI_HOST__.invoke("import_project_files", { files: [{ name: "dropped.mp4", sourcePath: args[0] }], targetPath: args[1] });
       return { elapsed: performance.now() - start, sizeBytes: imported[0].sizeBytes };`,
      source,
      projectTarget,
    );
    if (imported.sizeBytes !== sizeMb * 1024 * 1024) throw new Error(`imported ${imported.sizeBytes} bytes`);
    return imported.elapsed;
  };
  const droppedPathImportOf = async () => {
    emptyInputs();
    const imported = await inPage(
      app.driver,
      `${pathBackedFile}
       const start = performance.now();
       const [stored] = await window.__ZUVI_TEST__.call("outputs.importDroppedFiles", [made], ["video"]);
       return { elapsed: performance.now() - start, sizeBytes: stored.file.sizeBytes, path: stored.file.path };`,
      source,
      sizeMb * 1024 * 1024,
    );
    if (imported.sizeBytes !== sizeMb * 1024 * 1024 || !imported.path.startsWith(inputs)) throw new Error(`imported ${JSON.stringify(imported)}`);
    return imported.elapsed;
  };
  const importOf = async (global) => {
    for (const name of readdirSync(inputs)) rmSync(path.join(inputs, name));
    const imported = await inPage(
      app.driver,
      `const file = window[args[0]];
       const start = performance.now();
       const [stored] = await window.__ZUVI_TEST__.call("outputs.importDroppedFiles", [file], ["video"]);
       return { elapsed: performance.now() - start, sizeBytes: stored.file.sizeBytes };`,
      global,
    );
    if (imported.sizeBytes !== sizeMb * 1024 * 1024) throw new Error(`imported ${imported.sizeBytes} bytes`);
    return imported.elapsed;
  };
  for (let round = 0; round < rounds; round++) {
    const copy = path.join(home.root, "copy.bin");
    rmSync(copy, { force: true });
    pair.push(timed(() => {
      execFileSync("sha256sum", [source]);
      execFileSync("cp", [source, copy]);
    }));
    rmSync(copy, { force: true });

    imports.memory.push(await importOf("__benchFile"));
    imports.disk.push(await importOf("__benchDiskFile"));
    pathImports.project.push(await projectImportOf());
    pathImports.dropped.push(await droppedPathImportOf());
  }

  const ms = (value) => `${value.toFixed(0)} ms`;
  console.log(`${sizeMb} MB, median of ${rounds} alternating rounds`);
  console.log(`load average (1, 5, 15 min): ${loadBefore} before, ${loadAverage()} after`);
  console.log(`sha256sum + cp:                 ${ms(median(pair))}  (rounds: ${pair.map(ms).join(", ")})`);
  for (const [kind, label] of [["memory", "a File in memory"], ["disk", "a File on disk"]]) {
    const ratio = median(imports[kind]) / median(pair);
    console.log(`importDroppedFiles, ${label}:  ${ms(median(imports[kind]))}  (rounds: ${imports[kind].map(ms).join(", ")})`);
    console.log(`  ratio ${ratio.toFixed(2)} (goal: <= ${GOAL}) ${ratio <= GOAL ? "ok" : "SLOW"}`);
  }
  for (const [kind, label] of [["project", "path road, Files panel"], ["dropped", "path road, canvas and timeline"]]) {
    const ratio = median(pathImports[kind]) / median(pair);
    console.log(`${label}:  ${ms(median(pathImports[kind]))}  (rounds: ${pathImports[kind].map(ms).join(", ")})`);
    console.log(`  ratio ${ratio.toFixed(2)} (goal: <= ${PATH_GOAL}) ${ratio <= PATH_GOAL ? "ok" : "SLOW"}`);
  }
} finally {
  await app.quit();
  home.remove();
}
