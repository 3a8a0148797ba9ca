// Drags onto the graph canvas with the real X pointer (press, moves in
// steps, release), so that the engine's own HTML5 drag and drop runs through
// GTK's drag machinery as under a person's hand: an Outputs tile, a Files
// row and Node Library entries become nodes; a node's output wire let go
// over a track puts its output there, and no wire drag selects the text of
// a prompt it crosses.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { showPanelTab, waitFor } from "./lib/harness.mjs";
import { places, startDragStudio } from "./lib/dragStudio.mjs";
import { pointIn } from "./lib/pointer.mjs";

describe("real pointer drags onto the canvas", () => {
  let studio;
  /** Node ids by what they were made from. */
  const nodes = {};

  const nodeIds = async () => new Set((await studio.graph()).nodes.map((node) => node.id));
  /** The node a drop added, once the graph holds exactly one more than the ids `known`. */
  const addedNode = (known) => async () => {
    const now = (await studio.graph()).nodes;
    return now.length === known.size + 1 ? now.find((node) => !known.has(node.id)) : null;
  };
  /**
   * The text selected in the page, and the prompt boxes whose selection is not
   * collapsed; the boxes looked at must include the text input's, or a look
   * that found no box would find none selected.
   */
  const selection = async () => {
    const { boxes, ...seen } = await studio.run(`const selection = window.getSelection();
      const prompts = [...document.querySelectorAll(".graph-node-prompt textarea")];
      return { text: selection.toString(), prompts: prompts.filter((box) => box.selectionStart !== box.selectionEnd).map((box) => box.id),
        boxes: prompts.map((box) => box.id) };`);
    assert.ok(boxes.includes(`prompt-${nodes.text_input}`), `the text input's prompt box among the boxes looked at: ${JSON.stringify(boxes)}`);
    return seen;
  };
  const point = (script, fx, fy) => pointIn(studio.driver, script, fx, fy);

  before(async () => {
    studio = await startDragStudio("pointer-canvas");
  });

  after(async () => {
    await studio?.stop();
  });

  it("drops an output tile from Outputs on the canvas as an image input showing it", async () => {
    await showPanelTab(studio.driver, "Outputs");
    await waitFor(() => studio.run(places.tile("still.png")), { message: "the still's tile" });
    const known = await nodeIds();
    const node = await studio.drag(await point(places.tile("still.png")), await studio.freePaneAt(0.2, 0.15), {
      onto: places.pane,
      until: addedNode(known),
      message: "the node of the dropped still",
    });
    assert.equal(node.templateType, "image_input");
    nodes.still = node.id;
    await waitFor(() => studio.run(`return !!document.querySelector('.react-flow__node[data-id="${node.id}"] .graph-node-media img')`), {
      message: "the still in its node",
    });
    await studio.shoot("output");
  });

  it("drops a picture row from Files on the canvas", async () => {
    await showPanelTab(studio.driver, "Files");
    await waitFor(() => studio.run(places.row("frame.png")), { message: "the frame.png row" });
    const known = await nodeIds();
    const node = await studio.drag(await point(places.row("frame.png"), 0.3), await studio.freePaneAt(0.2, 0.6), {
      onto: places.pane,
      until: addedNode(known),
      message: "the node of the dropped row",
    });
    assert.equal(node.templateType, "image_input");
    await studio.shoot("file");
  });

  it("drops Node Library entries on the canvas", async () => {
    for (const [key, templateType, at] of [["zuvi.text.input:base", "text_input", 0.6], ["zuvi.image.input:base", "image_input", 0.75]]) {
      const known = await nodeIds();
      const node = await studio.drag(await point(places.libraryEntry(key)), await studio.freePaneAt(at, 0.1), {
        onto: places.pane,
        until: addedNode(known),
        message: `the node of ${key}`,
      });
      assert.equal(node.templateType, templateType);
      nodes[templateType] = node.id;
    }
    await studio.shoot("library");
  });

  // The window hands the engine the release that ended a drag; let go over
  // its own entry, that release must not count as a click, which adds a node.
  it("adds nothing for a Node Library entry let go over its own entry", async () => {
    const known = await nodeIds();
    const entry = places.libraryEntry("zuvi.audio.input:base");
    // A click that the release made would run in the same turn as its
    // mouseup, so once the page has seen that mouseup nothing more can come.
    await studio.run(`window.__releasedAfterDrag = false;
      window.__releaseWatch?.abort();
      window.__releaseWatch = new AbortController();
      window.addEventListener("mouseup", () => {
        if (window.__dragSeen?.includes("dragend")) window.__releasedAfterDrag = true;
      }, { capture: true, signal: window.__releaseWatch.signal });`);
    await studio.drag(await point(entry, 0.2), await point(entry, 0.7), {
      until: () => studio.run("return window.__dragSeen.includes('dragend')"),
      message: "the end of the drag",
    });
    await waitFor(() => studio.run("return window.__releasedAfterDrag"), { message: "the release the window hands on after the drag" });
    assert.deepEqual(await nodeIds(), known);
  });

  it("puts a node's output on a track when its wire is let go there, and selects no text on the way", async () => {
    const known = new Set((await studio.clipsOf("V1")).map((clip) => clip.id));
    const added = await studio.drag(await point(places.sourceHandle(nodes.still)), await studio.freePointOn("V1"), {
      until: async () => (await studio.clipsOf("V1")).find((clip) => !known.has(clip.id)) ?? null,
      message: "the wired still on V1",
    });
    assert.equal(added.kind, "image");
    assert.equal((await studio.graph()).edges.length, 0, "the wire joined nothing on the canvas");
    assert.deepEqual(await selection(), { text: "", prompts: [] });
    await studio.shoot("wire-on-track");
  });

  it("drags a wire across a typed prompt without selecting its text, and says when the port has nothing for the timeline", async () => {
    const prompt = places.prompt(nodes.text_input);
    await (await studio.run(prompt)).sendKeys("a lighthouse at dusk");
    await studio.drag(await point(places.sourceHandle(nodes.text_input)), [await point(prompt), await studio.freePointOn("V1")], {
      until: async () => (await studio.status()) === "This output has no image, video or audio to put on the timeline yet.",
      message: "the note that the port has no media",
    });
    assert.deepEqual(await selection(), { text: "", prompts: [] });
    await studio.shoot("wire-across-prompt");
  });
});
