// A seek a desktop test makes in the page, and the one fault of the web
// engine it answers. Under load the engine now and then takes the seek of a
// paused clip and never ends it: the element stays `seeking`, with no error,
// and no request reaches the studio's asset server (measured: no connection
// to it while the seek hung); every later seek of that element hangs too.
// Loading the element again ends it. So a seek that hangs that way is made
// once more after a load, and the caller is told, to say so in the summary;
// anything else (an error, an element gone or not seeking) fails at once.

/**
 * Pauses `video` and seeks it to `target`, waiting up to `waitMs` for each
 * step. Runs in the page: its text is sent there, so it uses nothing from
 * outside itself. Answers { hung }: null, or the element's state when the
 * first seek hung and was made again after a load.
 */
export async function seekPaused(video, target, waitMs) {
  const within = (event, act) =>
    new Promise((resolve) => {
      const ended = () => {
        clearTimeout(timer);
        resolve(true);
      };
      const timer = setTimeout(() => {
        video.removeEventListener(event, ended);
        resolve(false);
      }, waitMs);
      video.addEventListener(event, ended, { once: true });
      act();
    });
  const seek = () =>
    within("seeked", () => {
      video.currentTime = target;
    });
  const state = () => ({
    time: video.currentTime,
    seeking: video.seeking,
    paused: video.paused,
    readyState: video.readyState,
    networkState: video.networkState,
    error: video.error ? `${video.error.code} ${video.error.message}` : null,
    connected: video.isConnected,
    src: String(video.currentSrc).slice(0, 48),
  });

  video.pause();
  if (await seek()) return { hung: null };
  const hung = state();
  if (!hung.seeking || hung.error !== null || !hung.connected) {
    throw new Error(`no seeked event in ${waitMs} ms: ${JSON.stringify(hung)}`);
  }
  if (!(await within("loadedmetadata", () => video.load()))) {
    throw new Error(`no metadata in ${waitMs} ms after loading again, the seek having hung: ${JSON.stringify(hung)}`);
  }
  video.pause();
  if (!(await seek())) {
    throw new Error(`no seeked event in ${waitMs} ms once more after loading again: ${JSON.stringify(state())}; first ${JSON.stringify(hung)}`);
  }
  return { hung };
}
