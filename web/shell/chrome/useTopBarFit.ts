// Keeps everything of the top bar reachable however narrow the window, the
// language's labels or the interface scale make it: when the left cluster
// runs past its room, the bar gives up, one step at a time, what is also
// found elsewhere, and wraps only as a last resort.

import { useEffect, useLayoutEffect, useState, type RefObject } from "react";

/**
 * The steps, in the order they are taken; each keeps the ones before it. The
 * user's name and the credits stay in the account menu, and a menu shown by
 * its icon keeps its name as tooltip and accessible name.
 */
const TOP_BAR_FIT_STEPS = [
  "top-bar-without-name",
  "top-bar-icon-menus",
  "top-bar-without-credits",
  "top-bar-wrapped",
] as const;

/** The classes of the bar after `steps` steps. */
export function topBarFitClasses(steps: number): string[] {
  return TOP_BAR_FIT_STEPS.slice(0, steps);
}

/**
 * Whether the cluster's children, which never shrink, run past its right
 * edge (they are laid out from its left edge; half a pixel is rounding).
 */
function clusterOverflows(cluster: HTMLElement): boolean {
  const last = cluster.lastElementChild;
  if (last === null) return false;
  return last.getBoundingClientRect().right > cluster.getBoundingClientRect().right + 0.5;
}

interface Fit {
  steps: number;
  /** Counts the passes, so that a new pass starts even when the steps were 0. */
  pass: number;
}

/**
 * The number of steps the bar takes now. A pass starts from the whole bar
 * whenever its width, its texts (language, credits, a profile's name), the
 * interface scale or the fonts change, and takes steps before the bar is
 * painted until the left cluster fits. The steps only change classes, which
 * start no pass of their own.
 */
export function useTopBarFit(bar: RefObject<HTMLElement | null>, left: RefObject<HTMLElement | null>): number {
  const [fit, setFit] = useState<Fit>({ steps: 0, pass: 0 });

  useEffect(() => {
    const element = bar.current;
    if (element === null) return undefined;
    const restart = () => setFit((before) => ({ steps: 0, pass: before.pass + 1 }));
    let width = element.clientWidth;
    const resize =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            if (element.clientWidth === width) return;
            width = element.clientWidth;
            restart();
          });
    resize?.observe(element);
    const content = new MutationObserver(restart);
    content.observe(element, { childList: true, characterData: true, subtree: true });
    // The interface scale is a property on the root's style.
    const root = new MutationObserver(restart);
    root.observe(document.documentElement, { attributes: true, attributeFilter: ["style", "lang", "class"] });
    const fonts = typeof document.fonts === "undefined" ? null : document.fonts;
    fonts?.addEventListener("loadingdone", restart);
    return () => {
      resize?.disconnect();
      content.disconnect();
      root.disconnect();
      fonts?.removeEventListener("loadingdone", restart);
    };
  }, [bar]);

  useLayoutEffect(() => {
    const cluster = left.current;
    if (cluster === null || fit.steps >= TOP_BAR_FIT_STEPS.length) return;
    if (clusterOverflows(cluster)) setFit((before) => ({ ...before, steps: before.steps + 1 }));
  }, [fit, left]);

  return fit.steps;
}
