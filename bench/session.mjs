// One autosave flush of a large workspace in the real window (10 workflows of
// 200 nodes), against writing the same text with write_text_file from the
// same page, the two taking turns, and against JSON.stringify plus a file
// write in Node.
import { writeFileSync } from "node:fs";
import path from "node:path";
import { launchApp, makeHome } from "../tests/e2e/lib/harness.mjs";
import { NODES, WORKFLOWS, largeWorkspace } from "./lib/largeWorkspace.mjs";
import { ratioLine } from "./lib/verdict.mjs";

const RUNS = 15;

const session = largeWorkspace();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const home = makeHome();
const app = await launchApp({ home });
try {
  const driver = app.driver;
  await driver.manage().setTimeouts({ script: 600000 });
  await driver.executeScript("return !!window.__ZUVI_TEST__");
  const target = path.join(home.root, "reference-session.json");
  // Rounds alternate which of the two goes first, so that both see the same load.
  const measured = await driver.executeAsyncScript(
    `const [session, runs, target, done] = arguments;
     (async () => {
       const flushes = [];
       const writes = [];
       const encodings = [];
       const write = async (round) => {
         const encoding = performance.now();
         const text = JSON.stringify({ ...session, activeWorkflowId: session.activeWorkflowId + "-w" + round });
         encodings.push(performance.now() - encoding);
         const start = performance.now();
         await window.__ZUVI_HOST__.invoke("write_text_file", { path: target, content: text });
         writes.push(performance.now() - start);
       };
       const flush = async (round) => {
         const times = await window.__ZUVI_TEST__.call("session.timeFlushes", { ...session, activeWorkflowId: session.activeWorkflowId + "-f" + round }, 1);
         flushes.push(times[0]);
       };
       for (let round = 0; round < runs; round += 1) {
         if (round % 2 === 0) {
           await flush(round);
           await write(round);
         } else {
           await write(round);
           await flush(round);
         }
       }
       return { flushes, writes, encodings };
     })().then(done, (error) => done({ error: String(error) }));`,
    session,
    RUNS,
    target,
  );
  if (measured.error) throw new Error(measured.error);
  const nodeTimes = [];
  for (let round = 0; round < RUNS; round += 1) {
    const start = performance.now();
    writeFileSync(target, JSON.stringify({ ...session, activeWorkflowId: `${session.activeWorkflowId}-${round}` }));
    nodeTimes.push(performance.now() - start);
  }
  const bytes = JSON.stringify(session).length;
  const flush = median(measured.flushes);
  const write = median(measured.writes);
  const encode = median(measured.encodings);
  const plain = median(nodeTimes);
  const rounds = (values) => values.map((value) => value.toFixed(0)).join(" ");
  console.log(`session text: ${(bytes / 1024 / 1024).toFixed(2)} MB (${WORKFLOWS} workflows x ${NODES} nodes), median of ${RUNS} alternating rounds`);
  console.log(`autosave flush in the window:        ${flush.toFixed(1)} ms  (rounds: ${rounds(measured.flushes)})`);
  console.log(`write_text_file of the same text:    ${write.toFixed(1)} ms  (rounds: ${rounds(measured.writes)})`);
  console.log(`JSON.stringify in the page:           ${encode.toFixed(1)} ms`);
  console.log(`JSON.stringify + file write in Node: ${plain.toFixed(1)} ms  -> flush / Node = ${(flush / plain).toFixed(2)}x`);
  console.log(`flush / (JSON.stringify + write_text_file) = ${(flush / (encode + write)).toFixed(2)}x`);
  console.log(ratioLine("flush / write_text_file", flush / write, 1.25));
} finally {
  await app.quit();
  home.remove();
}
