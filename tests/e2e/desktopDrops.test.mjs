// Files dragged in from another program's window, as from a file manager:
// a GTK drag source offering `text/uri-list` outside the studio's window,
// carried in with the real pointer. The engine gives the page no File
// objects for such a drag; the window shell hands the page the files' paths
// and each drop target imports them as it imports any dropped file: the
// Files panel into the row's folder, the timeline, the canvas and a node's
// port into the workflow's inputs by content.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { callFrontEnd, ffmpeg, showPanelTab, waitFor } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";
import { places, startDragStudio } from "./lib/dragStudio.mjs";
import { dragFromSource, showDragSource } from "./lib/desktopDrag.mjs";
import { dragTakenBy, dragsSeen, pointIn, watchDrags } from "./lib/pointer.mjs";

const sha256 = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

describe("files dragged in from another program", () => {
  let studio;
  let desktop;
  const point = (script, fx, fy) => pointIn(studio.driver, script, fx, fy);
  const classesOf = (script) => studio.run(`const element = (() => { ${script} })(); return element ? [...element.classList] : [];`);
  /** The classes of the element `script` answers, which must be on the page: a missing one has none to lack. */
  const shownClassesOf = async (script, what) => {
    const classes = await studio.run(`const element = (() => { ${script} })(); return element ? [...element.classList] : null;`);
    assert.ok(classes !== null, `${what} is not on the page`);
    return classes;
  };
  const filesStatus = () => studio.run(`return document.querySelector(".project-import-status")?.textContent ?? null`);
  const inputs = () => path.join(studio.folder, "inputs");
  /** The inputs row's middle once the panel's status line has gone: the line takes room above the rows while it shows. */
  const inputsRow = async () => {
    await waitFor(async () => (await filesStatus()) === null, { message: "the Files panel's status line cleared" });
    return point(places.row("inputs"), 0.3);
  };
  /** The file stored in the workflow's inputs for `source`: named by its content. */
  const storedCopy = (source) => path.join(inputs(), `${sha256(source)}${path.extname(source).toLowerCase()}`);

  /**
   * Shows the drag source with `entries`, drags them onto `to` and lets go
   * there once `hovering` answers true (a screenshot is taken then); the
   * source goes again once it has told how the drag ended.
   */
  async function dropFromDesktop(entries, to, { hovering, shot }) {
    const source = await showDragSource(entries);
    return withCleanup(async () => {
      await watchDrags(studio.driver);
      const met = await dragFromSource(source, to, { until: hovering, whileOver: () => studio.shoot(`${shot}-hover`) });
      assert.ok(met, `the page showed no hover for ${shot}; drags seen: ${JSON.stringify(await dragsSeen(studio.driver))}`);
      await waitFor(() => source.lines.some((line) => line.startsWith("drag-")), { message: `the end of the ${shot} drag` });
      return source.lines;
    }, () => source.stop());
  }

  before(async () => {
    studio = await startDragStudio("desktop-drops");
    // Outside the studio's home: where a person keeps files before dragging them in.
    desktop = mkdtempSync(path.join(os.tmpdir(), "zuvi-desktop-"));
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=160x90", "-frames:v", "1", path.join(desktop, "poster frame.png"));
    ffmpeg("-f", "lavfi", "-i", "mandelbrot=size=160x90", "-frames:v", "1", path.join(desktop, "port still.png"));
    ffmpeg("-f", "lavfi", "-i", "rgbtestsrc=size=160x90", "-frames:v", "1", path.join(desktop, "canvas still.png"));
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=550:sample_rate=48000", "-t", "1.5", path.join(desktop, "birdsong.wav"));
  });

  after(async () => {
    await studio?.stop();
    if (desktop) rmSync(desktop, { recursive: true, force: true });
  });

  it("copies a file dropped on the Files panel's inputs row into that folder, highlighting the row meanwhile", async () => {
    await showPanelTab(studio.driver, "Files");
    await waitFor(() => studio.run(places.row("inputs")), { message: "the inputs row" });
    const source = path.join(desktop, "poster frame.png");
    await dropFromDesktop([source], await point(places.row("inputs"), 0.3), {
      hovering: async () => (await classesOf(places.row("inputs"))).includes("file-drop-target"),
      shot: "files",
    });
    await waitFor(() => studio.run(places.row("poster frame.png")), { message: "the dropped file's row" });
    assert.deepEqual(readFileSync(path.join(inputs(), "poster frame.png")), readFileSync(source));
    assert.equal(await filesStatus(), "Copied 1 file.");
    const row = await shownClassesOf(places.row("inputs"), "the inputs row");
    assert.deepEqual(row, row.filter((name) => name !== "file-drop-target"));
    await studio.shoot("files");
  });

  it("refuses what is not a file on this machine with the import's own text, leaving nothing behind", async () => {
    const pipe = path.join(desktop, "pipe.png");
    execFileSync("mkfifo", [pipe]);
    const before = readdirSync(inputs()).sort();
    await dropFromDesktop([pipe], await inputsRow(), {
      hovering: async () => (await classesOf(places.row("inputs"))).includes("file-drop-target"),
      shot: "refused-pipe",
    });
    await waitFor(async () => (await filesStatus()) === `Import source '${pipe}' is not a file.`, {
      message: "the refusal of the pipe",
    });
    assert.deepEqual(readdirSync(inputs()).sort(), before);

    // A link whose file is gone.
    const gone = path.join(desktop, "gone.png");
    symlinkSync(path.join(desktop, "missing", "gone.png"), gone);
    await dropFromDesktop([gone], await inputsRow(), {
      hovering: async () => (await classesOf(places.row("inputs"))).includes("file-drop-target"),
      shot: "refused-link",
    });
    await waitFor(async () => (await filesStatus()) === `Import source '${gone}' is not a file.`, {
      message: "the refusal of the dangling link",
    });
    assert.deepEqual(readdirSync(inputs()).sort(), before);
    await studio.shoot("refused");
  });

  it("takes no drag that names nothing on this machine", async () => {
    const source = await showDragSource(["https://example.test/remote.png", "file://elsewhere.example/shared/far.png"]);
    await withCleanup(async () => {
      await watchDrags(studio.driver);
      const met = await dragFromSource(source, await inputsRow(), {
        until: async () => (await classesOf(places.row("inputs"))).includes("file-drop-target"),
        hoverMs: 1500,
      });
      assert.equal(met, false, "no row took the drag");
      // The source hears that nobody took the drop: the drag is over.
      await waitFor(() => source.lines.includes("drag-failed 1") || source.lines.includes("drag-failed 5"), {
        message: `the refused drop (${source.lines.join(", ")})`,
      });
      assert.deepEqual((await dragsSeen(studio.driver)).events, []);
    }, () => source.stop());
  });

  it("puts a sound dropped on the audio track there as a clip of its media", async () => {
    const tracks = await studio.tracks();
    const audio = tracks.find((track) => track.kind === "audio");
    const source = path.join(desktop, "birdsong.wav");
    const target = await studio.freePointOn(audio.id);
    await dropFromDesktop([source], target, { hovering: dragTakenBy(studio.driver, places.track(audio.id)), shot: "timeline" });
    const clip = await waitFor(async () => (await studio.clipsOf(audio.id)).find((candidate) => candidate.name === "birdsong.wav"), {
      timeoutMs: 20000,
      message: "the sound's clip",
    });
    assert.equal(clip.asset.projectPath, storedCopy(source));
    assert.ok(existsSync(storedCopy(source)));
    assert.ok(Math.abs(clip.durationSeconds - 1.5) < 0.1, `a clip as long as the sound, not ${clip.durationSeconds}`);
    await waitFor(() => studio.run(`return !!document.querySelector('${`.timeline-clip[data-clip-id="${clip.id}"]`}')`), { message: "the clip drawn" });
    await studio.shoot("timeline");
  });

  it("makes an image input node of a picture dropped on the canvas", async () => {
    const known = new Set((await studio.graph()).nodes.map((node) => node.id));
    const source = path.join(desktop, "canvas still.png");
    await dropFromDesktop([source], await studio.freePaneAt(0.3, 0.3), {
      hovering: async () => (await classesOf(`return document.querySelector(".canvas-shell:has(.react-flow__pane)");`)).includes("graph-drag-over")
        || (await studio.run(`return [...document.querySelectorAll(".canvas-shell")].some((shell) => shell.classList.contains("graph-drag-over"))`)),
      shot: "canvas",
    });
    const node = await waitFor(async () => (await studio.graph()).nodes.find((candidate) => !known.has(candidate.id)), { message: "the dropped picture's node" });
    assert.equal(node.templateType, "image_input");
    assert.ok(existsSync(storedCopy(source)));
    await waitFor(() => studio.run(`return !!document.querySelector('.react-flow__node[data-id="${node.id}"] .graph-node-media img')`), {
      message: "the picture in its node",
    });
    await studio.shoot("canvas");
  });

  it("binds a picture dropped on a node's image port to that port", async () => {
    await callFrontEnd(studio.driver, "workflow.addNode", "image_to_video");
    const node = (await studio.graph()).nodes.find((candidate) => candidate.templateType === "image_to_video");
    const row = `return [...document.querySelectorAll('.react-flow__node[data-id="${node.id}"] .node-port-input-row.direct-enabled')].find((element) => element.getClientRects().length > 0) ?? null;`;
    await waitFor(() => studio.run(row), { message: "the node's image port" });
    const source = path.join(desktop, "port still.png");
    await dropFromDesktop([source], await point(row, 0.5), {
      hovering: async () => {
        const classes = await classesOf(row);
        return classes.includes("direct-drag-over") && classes.includes("direct-drag-accepted");
      },
      shot: "port",
    });
    await waitFor(async () => (await classesOf(row)).includes("direct-bound"), { message: "the port bound to the picture" });
    assert.ok(existsSync(storedCopy(source)));
    assert.ok(!(await shownClassesOf(row, "the node's image port")).includes("direct-drag-over"), "the hover is gone after the drop");
    await studio.shoot("port");
  });
});
