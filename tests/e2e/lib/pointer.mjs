// The real X pointer, driven through XTest: presses, moves and releases that
// reach the window as a person's hand would, so that the engine's own drag
// and drop (carried by GTK's drag machinery) runs, which WebDriver's pointer
// actions never start. Points are given in page coordinates and turned into
// screen coordinates with the window's place on the screen.
import { execFileSync } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { windowsTitled } from "./harness.mjs";

const WINDOW_TITLE = "ZUVI Studio";

export const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" });

function windowId() {
  const [id] = windowsTitled(WINDOW_TITLE);
  if (id === undefined) throw new Error(`no window titled ${WINDOW_TITLE}`);
  return id;
}

/**
 * Where a window (the studio's by default) is on the screen and its size, as
 * X reports them: {x, y, width, height}. The window has no frame and the page
 * fills it, so its top-left corner is the page's origin too.
 */
export function windowGeometry(id = windowId()) {
  const out = xdotool("getwindowgeometry", "--shell", id);
  const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, "m").exec(out)?.[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

/**
 * A point inside the element that `script` (a script body) returns, at
 * fractions of its width and height, once the element is scrolled into view
 * (when that point cannot be reached) and has kept its place for a while (lists still filling move their items,
 * and the engine refuses a drag whose source has left the press point);
 * throws when the element is missing, not drawn (a hidden tab's copy has no
 * box) or covered there by something else.
 */
export async function pointIn(driver, script, fx = 0.5, fy = 0.5) {
  const found = await driver.executeAsyncScript(
    `const [fx, fy] = arguments;
     const done = arguments[arguments.length - 1];
     const find = () => (() => { ${script} })();
     const box = (element) => JSON.stringify(element.getBoundingClientRect());
     const first = find();
     if (!first) return done({ missing: "no element" });
     // Only what cannot be reached is scrolled to: a scroll moves more than the element.
     const firstBox = first.getBoundingClientRect();
     const reached = document.elementFromPoint(firstBox.left + firstBox.width * fx, firstBox.top + firstBox.height * fy);
     if (!first.contains(reached)) first.scrollIntoView({ block: "nearest", inline: "nearest" });
     const deadline = performance.now() + 5000;
     let last = null;
     let stillSince = performance.now();
     const check = () => {
       const element = find();
       if (!element) return done({ missing: "no element" });
       const now = box(element);
       if (now !== last) { last = now; stillSince = performance.now(); }
       if (performance.now() - stillSince < 400 && performance.now() < deadline) return setTimeout(() => requestAnimationFrame(check), 50);
       const rect = element.getBoundingClientRect();
       if (rect.width === 0 || rect.height === 0) return done({ missing: "not drawn" });
       const point = { x: Math.round(rect.left + rect.width * fx), y: Math.round(rect.top + rect.height * fy) };
       const hit = document.elementFromPoint(point.x, point.y);
       if (!element.contains(hit)) return done({ missing: "covered by " + (hit ? hit.tagName + "." + [...hit.classList].join(".") : "nothing") });
       done({ point });
     };
     requestAnimationFrame(check);`,
    fx,
    fy,
  );
  if (found.point === undefined) throw new Error(`${found.missing} at ${fx}, ${fy} for: ${script}`);
  return found.point;
}

/** A script body answering the first element of `selector` that is drawn. */
export const drawn = (selector) =>
  `return [...document.querySelectorAll(${JSON.stringify(selector)})].find((element) => element.getClientRects().length > 0) ?? null;`;

const toScreen = (origin, point) => ({ x: Math.round(origin.x + point.x), y: Math.round(origin.y + point.y) });

/**
 * Presses the button at `from`, moves in `steps` steps through `to` (a page
 * point, or an array of them) with a pause after each, then hovers at the
 * end with small moves until `until` answers true (or `hoverMs` has passed)
 * and releases. The hover is what a hand does: the page answers each drag
 * over in its own time, and the engine drops with the answer it had last.
 */
export async function pointerDrag(from, to, { button = 1, steps = 10, pauseMs = 30, hoverMs = 6000, until } = {}) {
  const id = windowId();
  // A press on a window that is not active goes to the window manager first.
  xdotool("windowactivate", "--sync", id);
  const origin = windowGeometry(id);
  const path = [from, ...(Array.isArray(to) ? to : [to])].map((point) => toScreen(origin, point));
  const start = path[0];
  xdotool("mousemove", start.x, start.y);
  await sleep(100);
  xdotool("mousedown", button);
  await sleep(100);
  // A few pixels first: a drag begins only past the engine's threshold.
  let at = start;
  for (const nudge of [2, 4, 8]) {
    at = { x: start.x + nudge, y: start.y + nudge };
    xdotool("mousemove", at.x, at.y);
    await sleep(pauseMs * 2);
  }
  for (const target of path.slice(1)) {
    for (let step = 1; step <= steps; step += 1) {
      xdotool("mousemove", Math.round(at.x + ((target.x - at.x) * step) / steps), Math.round(at.y + ((target.y - at.y) * step) / steps));
      await sleep(pauseMs);
    }
    at = target;
  }
  const deadline = Date.now() + hoverMs;
  for (let wiggle = 0; ; wiggle += 1) {
    xdotool("mousemove", at.x + (wiggle % 2), at.y);
    await sleep(80);
    if (Date.now() > deadline || (until === undefined ? wiggle >= 3 : await until())) break;
  }
  xdotool("mousemove", at.x, at.y);
  await sleep(120);
  xdotool("mouseup", button);
  await sleep(100);
}

/**
 * Starts recording the engine's drag events in the page: the order of kinds
 * and, for each drag over, where it was and whether the page took it (read
 * once every listener has run).
 */
export function watchDrags(driver) {
  return driver.executeScript(`window.__dragWatch?.abort();
    window.__dragWatch = new AbortController();
    window.__dragSeen = [];
    window.__dragOver = null;
    const describe = (target) => target instanceof Element ? target.tagName.toLowerCase() + "." + [...target.classList].join(".") : String(target);
    for (const kind of ["dragstart", "dragenter", "dragover", "drop", "dragend"]) {
      window.addEventListener(kind, (event) => {
        const seen = window.__dragSeen;
        if (seen[seen.length - 1] !== kind) seen.push(kind);
        if (kind !== "dragover") return;
        const target = event.target;
        setTimeout(() => {
          window.__dragOver = { target, at: describe(target), prevented: event.defaultPrevented, effect: event.dataTransfer?.dropEffect ?? null };
        }, 0);
      }, { capture: true, signal: window.__dragWatch.signal });
    }`);
}

/** Whether the last drag over landed inside the element that `script` returns and was taken there. */
export function dragTakenBy(driver, script) {
  return () =>
    driver.executeScript(`const element = (() => { ${script} })();
      const over = window.__dragOver;
      return !!(element && over && element.contains(over.target) && over.prevented && over.effect !== "none");`);
}

/** What the drag watch saw, for failure messages. */
export function dragsSeen(driver) {
  return driver.executeScript(`const over = window.__dragOver;
    return { events: window.__dragSeen, lastOver: over && { at: over.at, prevented: over.prevented, effect: over.effect } };`);
}
