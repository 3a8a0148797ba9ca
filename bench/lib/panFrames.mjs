// Panning the shown graph canvas in the real window, shared by the canvas
// benchmarks.

// Runs in the page: a left-button drag on the empty canvas that moves a few
// pixels every frame, as a hand would; answers the frame intervals. Every
// workflow tab keeps a canvas; the one on screen is dragged.
export const PAN_FRAMES_SCRIPT = `
  const [frames, done] = [arguments[0], arguments[arguments.length - 1]];
  const shell = [...document.querySelectorAll(".canvas-shell")].find((element) => element.offsetParent !== null);
  const pane = shell.querySelector(".react-flow__pane");
  const viewport = shell.querySelector(".react-flow__viewport");
  const box = pane.getBoundingClientRect();
  const start = { x: box.left + box.width - 40, y: box.top + box.height / 2 };
  const mouse = (type, target, x, y) => target.dispatchEvent(new MouseEvent(type, {
    bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button: 0, buttons: type === "mouseup" ? 0 : 1,
  }));
  const before = viewport.style.transform;
  mouse("mousedown", pane, start.x, start.y);
  const times = [];
  let step = 0;
  const tick = (now) => {
    times.push(now);
    if (step === frames) {
      mouse("mouseup", window, start.x - step * 8, start.y);
      const intervals = times.slice(1).map((time, index) => time - times[index]);
      done({ intervals, moved: viewport.style.transform !== before });
      return;
    }
    step += 1;
    mouse("mousemove", window, start.x - step * 8, start.y);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

/** The frame intervals of one pan of `frames` frames; fails when the view did not move. */
export async function panFrames(driver, frames) {
  const result = await driver.executeAsyncScript(PAN_FRAMES_SCRIPT, frames);
  if (!result.moved) throw new Error("the drag did not pan the canvas");
  return result.intervals;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
