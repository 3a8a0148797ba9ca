// Memory of the whole process tree (PSS, so that pages the processes share
// count once) just after sign-in, against the same after loading a graph of
// 50 nodes whose runs completed with a picture each, as generation gives
// them (1280x720, each its own file). Each round is a fresh launch; the
// figure is the median growth over the rounds. Goal: at most 60 MiB more.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { callFrontEnd, startSignedInStudio, treeOf, waitFor } from "../tests/e2e/lib/harness.mjs";
import { completedNode } from "../tests/e2e/lib/documentNodes.mjs";
import { loadAverage } from "./lib/verdict.mjs";

const ROUNDS = Math.max(3, Number(process.env.ROUNDS ?? 3));
// DETAIL=1 also splits the largest process's growth by the kind of mapping
// that holds it, to tell decoded pixels and heaps from files and graphics.
const DETAIL = process.env.DETAIL === "1";
// PICTURES=0 loads the same graph without its outputs: the nodes, their
// layout and their empty media areas, for what the pictures themselves cost.
const PICTURES = process.env.PICTURES !== "0";
const NODES = 50;
const GOAL_MIB = 60;
const MIB = 1024 * 1024;
// Where the whole graph fits the window and the nodes still show their pictures.
const ZOOM = Number(process.env.ZOOM ?? 0.75);

function makePictures(folder) {
  mkdirSync(folder, { recursive: true });
  return Array.from({ length: NODES }, (_, index) => {
    const picture = path.join(folder, `picture-${index}.png`);
    execFileSync("ffmpeg", ["-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
      "testsrc2=size=1280x720:rate=1", "-vf", `hue=h=${index * 7}`, "-frames:v", "1", picture]);
    return picture;
  });
}

function graphOf(pictures) {
  const nodes = pictures.map((_, index) =>
    completedNode(`image-${index}`, "zuvi.image.qwen_image_2_1", "qwen.image_2_1.nsfw", `out-image-${index}`, {
      x: (index % 10) * 340,
      y: Math.floor(index / 10) * 400,
      width: 300,
      previewHeight: 180,
    }),
  );
  const outputs = pictures.map((picture, index) => ({
    id: `out-image-${index}`,
    kind: "image",
    name: path.basename(picture),
    path: picture,
  }));
  return { graph: { defaults: {}, edges: [], nodes, schemaVersion: "1.0" }, outputs };
}

function pssOf(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    return { name, pss: Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) * 1024 };
  } catch {
    return { name: "gone", pss: 0 };
  }
}

/** A mapping's kind, from the name smaps gives it. */
function mappingKind(name) {
  if (name === "") return "anonymous";
  if (name === "[heap]") return "heap";
  if (name.startsWith("[")) return name;
  if (name.startsWith("/memfd:")) return `memfd ${name.slice(7).split(" ")[0]}`;
  if (name.startsWith("/dev/")) return "device";
  if (name.includes(" (deleted)")) return "deleted file";
  return "file";
}

/** PSS of one process by kind of mapping. */
function pssByKind(pid) {
  const byKind = {};
  let kind = "anonymous";
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
      const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (header !== null) kind = mappingKind(header[1].trim());
      const pss = /^Pss:\s+(\d+) kB/.exec(line);
      if (pss !== null) byKind[kind] = (byKind[kind] ?? 0) + Number(pss[1]) * 1024;
    }
  } catch {
    // gone meanwhile
  }
  return byKind;
}

/** The process with the largest PSS. */
function largestOf(root) {
  return treeOf(root)
    .map((pid) => ({ pid, ...pssOf(pid) }))
    .reduce((best, next) => (next.pss > best.pss ? next : best));
}

/** PSS by process name, summed over the tree, after the page has been still for a moment. */
async function treeMemory(driver, root) {
  await driver.executeAsyncScript("const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), 3000);");
  const byName = {};
  for (const pid of treeOf(root)) {
    const { name, pss } = pssOf(pid);
    byName[name] = (byName[name] ?? 0) + pss;
  }
  return byName;
}

const total = (byName) => Object.values(byName).reduce((sum, value) => sum + value, 0);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;

const rounds = [];
for (let round = 0; round < ROUNDS; round += 1) {
  const studio = await startSignedInStudio();
  try {
    const { driver, app } = studio;
    await waitFor(() => driver.executeScript("return !!document.querySelector('.canvas-shell[data-canvas-ready]')"), {
      timeoutMs: 25000,
      message: "the canvas",
    });
    const workflow = await waitFor(() => callFrontEnd(driver, "workflow.getActiveWorkflowPath"), { message: "the draft workflow" });
    const { graph, outputs } = graphOf(makePictures(path.join(path.dirname(workflow), "outputs", "bench")));
    const root = app.appPid();
    const signedIn = await treeMemory(driver, root);
    const largest = DETAIL ? largestOf(root) : undefined;
    const kindsBefore = largest === undefined ? undefined : pssByKind(largest.pid);
    if (PICTURES) for (const output of outputs) await callFrontEnd(driver, "outputs.addOutput", output);
    await callFrontEnd(driver, "workflow.loadGraph", graph);
    await callFrontEnd(driver, "workflow.setViewport", { x: 20, y: 20, zoom: ZOOM });
    // Every picture on screen shown and decoded before the figure is taken.
    const shown = await waitFor(
      () =>
        driver.executeScript(
          `const shell = [...document.querySelectorAll(".canvas-shell")].find((element) => element.offsetParent !== null);
           const shown = [...shell.querySelectorAll(${JSON.stringify(PICTURES ? ".graph-node-preview.image-result :is(img, canvas)" : ".graph-node-preview")})];
           const ready = shown.every((element) => element.tagName !== "IMG" || (element.complete && element.naturalWidth > 0));
           return shown.length > 0 && ready ? shown.length : null;`,
        ),
      { timeoutMs: 30000, message: "the pictures on the canvas" },
    );
    const loaded = await treeMemory(driver, root);
    const kinds =
      largest === undefined ? undefined : { name: largest.name, before: kindsBefore, after: pssByKind(largest.pid) };
    rounds.push({ signedIn, loaded, shown, kinds, load: loadAverage() });
  } finally {
    await studio.stop();
  }
}

console.log(`${NODES} nodes ${PICTURES ? "with a 1280x720 picture each" : "without their pictures"}; ${ROUNDS} rounds, a fresh launch each; PSS of the whole process tree`);
for (const [index, { signedIn, loaded, shown, kinds, load }] of rounds.entries()) {
  const names = [...new Set([...Object.keys(signedIn), ...Object.keys(loaded)])].sort();
  const parts = names.map((name) => `${name} ${mib(signedIn[name] ?? 0)} -> ${mib(loaded[name] ?? 0)}`).join(", ");
  console.log(`round ${index + 1} (${shown} pictures on screen): ${mib(total(signedIn))} -> ${mib(total(loaded))} (+${mib(total(loaded) - total(signedIn))}; ${parts}; load ${load})`);
  if (kinds !== undefined) {
    const growths = [...new Set([...Object.keys(kinds.before), ...Object.keys(kinds.after)])]
      .map((kind) => [kind, (kinds.after[kind] ?? 0) - (kinds.before[kind] ?? 0)])
      .filter(([, growth]) => Math.abs(growth) >= 0.1 * MIB)
      .sort((a, b) => b[1] - a[1]);
    console.log(`  ${kinds.name} by mapping: ${growths.map(([kind, growth]) => `${kind} ${growth >= 0 ? "+" : ""}${mib(growth)}`).join(", ")}`);
  }
}
const growth = median(rounds.map(({ signedIn, loaded }) => total(loaded) - total(signedIn)));
const verdict = growth <= GOAL_MIB * MIB ? "met" : "NOT met";
console.log(`growth after loading the graph: +${mib(growth)} (goal <= +${GOAL_MIB} MiB, ${verdict}; load ${loadAverage()})`);
