// The keys on their way to the page when the window is asked to close. The
// window hands the page its keys one at a time, each once the page has
// finished with the one before, while the close request reaches the page at
// once: a page behind the keyboard gets the request before the last keys.
// The request says how many keys the window had handed the page; the page
// counts the keys it has had (the bridge, from the document's start) and
// waits until it has had as many.

import { isDesktopApp, requireHost, type ZuviHostBridge } from "./host";

// Keys the page took as had without ever getting them, or took back: per
// bridge, so that a new page (and each test's host) starts at none.
const adjustments = new WeakMap<ZuviHostBridge, number>();

const keysHad = (host: ZuviHostBridge): number => host.keysSeen() + (adjustments.get(host) ?? 0);

/** From now on the page counts as having had exactly `handed` keys. */
function takeWindowCount(host: ZuviHostBridge, handed: number): void {
  adjustments.set(host, handed - host.keysSeen());
}

/**
 * Answers once the page has had the `handed` keys of a close request and
 * what each key does (its input event, the stores it writes) has run: 0, at
 * once when none is on its way. After `waitMs` it answers how many never came,
 * and the page takes the window's count as its own, so that a key it never
 * gets (one an input method kept) holds no later close.
 */
export function keysStillComing(handed: number, waitMs: number): Promise<number> {
  if (!isDesktopApp()) return Promise.resolve(0);
  const host = requireHost();
  const had = keysHad(host);
  if (had >= handed) {
    // The page cannot have had more keys than the window handed it before the
    // request; those it counted beyond them (keys a driver typed past the
    // window) would make it stop short of the window's at the next close.
    if (had > handed) takeWindowCount(host, handed);
    return Promise.resolve(0);
  }
  return new Promise((resolve) => {
    let answered = false;
    const answer = (missing: number) => {
      if (answered) return;
      answered = true;
      stopWatching();
      clearTimeout(bound);
      resolve(missing);
    };
    const stopWatching = host.watchKeys(() => {
      if (keysHad(host) < handed) return;
      // A key's input event and the store writes it starts follow its keydown
      // in the same task, after every microtask of the keydown's listeners.
      setTimeout(() => answer(0), 0);
    });
    const bound = setTimeout(() => {
      const missing = Math.max(0, handed - keysHad(host));
      if (missing > 0) takeWindowCount(host, handed);
      answer(missing);
    }, waitMs);
  });
}
