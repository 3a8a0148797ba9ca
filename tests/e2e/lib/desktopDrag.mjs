// Drags from another program's window into the studio's, with the real
// pointer: a small GTK program (zuvi-drag-source, built beside the
// executable) offers files as a file manager does, as `text/uri-list`, and
// XTest presses on it, carries the drag across and releases over the page.
import { spawn } from "node:child_process";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { binary, waitFor, windowsTitled } from "./harness.mjs";
import { windowGeometry, xdotool } from "./pointer.mjs";

const SOURCE_TITLE = "Drag Source";
export const dragSourceBinary = process.env.ZUVI_DRAG_SOURCE ?? path.join(path.dirname(binary), "zuvi-drag-source");

const SOURCE_WIDTH = 220;

/**
 * Shows the drag source offering `entries` (absolute paths, or URIs that it
 * offers as they are) beside the studio's window, on whichever side the
 * screen has room, and answers it once it is on the screen: its window's
 * geometry, what it printed, and stop().
 */
export async function showDragSource(entries) {
  const studio = windowGeometry();
  const screenWidth = Number(xdotool("getdisplaygeometry").trim().split(/\s+/)[0]);
  const right = studio.x + studio.width + 10;
  const x = right + SOURCE_WIDTH <= screenWidth ? right : Math.max(0, studio.x - SOURCE_WIDTH - 10);
  const y = studio.y + 80;
  const child = spawn(dragSourceBinary, [String(x), String(y), ...entries], { stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  let errors = "";
  child.stdout.setEncoding("utf8").on("data", (chunk) => lines.push(...chunk.split("\n").filter(Boolean)));
  child.stderr.setEncoding("utf8").on("data", (chunk) => {
    errors += chunk;
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    await exited;
  };
  try {
    await waitFor(() => lines.includes("ready") && windowsTitled(SOURCE_TITLE, { onlyVisible: true }).length > 0, {
      message: `the drag source's window${errors ? ` (${errors.trim()})` : ""}`,
    });
  } catch (error) {
    await stop();
    throw error;
  }
  const [id] = windowsTitled(SOURCE_TITLE, { onlyVisible: true });
  return { id, geometry: windowGeometry(id), lines, stop };
}

/**
 * Presses on the drag source, carries the drag into the studio's window onto
 * `to` (a page point) in steps, hovers there with small moves until `until`
 * answers true, runs `whileOver` (a mid-drag screenshot), and releases.
 * Answers whether `until` was met.
 */
export async function dragFromSource(source, to, { until, whileOver, hoverMs = 8000, steps = 16, pauseMs = 40 } = {}) {
  const studio = windowGeometry();
  const start = { x: source.geometry.x + Math.round(source.geometry.width / 2), y: source.geometry.y + Math.round(source.geometry.height / 2) };
  const end = { x: studio.x + Math.round(to.x), y: studio.y + Math.round(to.y) };
  xdotool("windowactivate", "--sync", source.id);
  xdotool("mousemove", start.x, start.y);
  await sleep(100);
  xdotool("mousedown", 1);
  await sleep(100);
  // Past the toolkit's drag threshold first, while still over the source.
  let at = start;
  for (const nudge of [3, 6, 12, 20]) {
    at = { x: start.x - nudge, y: start.y };
    xdotool("mousemove", at.x, at.y);
    await sleep(pauseMs * 2);
  }
  for (let step = 1; step <= steps; step += 1) {
    xdotool("mousemove", Math.round(at.x + ((end.x - at.x) * step) / steps), Math.round(at.y + ((end.y - at.y) * step) / steps));
    await sleep(pauseMs);
  }
  let met = false;
  const deadline = Date.now() + hoverMs;
  for (let wiggle = 0; Date.now() < deadline; wiggle += 1) {
    xdotool("mousemove", end.x + (wiggle % 2), end.y);
    await sleep(80);
    if (until === undefined ? wiggle >= 3 : await until()) {
      met = true;
      break;
    }
  }
  xdotool("mousemove", end.x, end.y);
  await sleep(120);
  if (met && whileOver !== undefined) await whileOver();
  xdotool("mouseup", 1);
  await sleep(100);
  return met;
}
