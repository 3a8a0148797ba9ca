// Crashing the web engine's page process under a studio, as the desktop
// tests of a crashed page do, and reading how the studio ended.
import { chmodSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { binary, pageProcessesOf, waitFor } from "./harness.mjs";
import { isLive } from "./processes.mjs";

/** How the status line begins after the window loaded its page again. */
export const RELOADED = "The window stopped unexpectedly and was reloaded";
/** What the status line says after that once the saved workspace came back. */
export const RESTORED = "Previous workspace restored";

/**
 * A launcher for the studio in `home` that runs it as its child and writes
 * its exit status to a file once it ends; `exitStatus()` waits, bounded, for
 * that status. A studio ended by a signal (the harness's own end) leaves none.
 */
export function statusNotingLauncher(home) {
  const noted = path.join(home.root, "studio-exit-status");
  const launcher = path.join(home.root, "studio-noting-its-status");
  writeFileSync(launcher, ["#!/bin/sh", `'${binary}' "$@"`, `echo $? > '${noted}'`, ""].join("\n"));
  chmodSync(launcher, 0o755);
  return {
    launcher,
    exitStatus: () =>
      waitFor(() => (existsSync(noted) ? readFileSync(noted, "utf8").trim() || null : null), {
        timeoutMs: 20000,
        message: "the studio's exit status",
      }).then(Number),
  };
}

/** The studio's page processes, once it has one. */
function pagesOf(studio) {
  return waitFor(
    () => {
      const pages = pageProcessesOf(studio);
      return pages.length > 0 ? pages : null;
    },
    { timeoutMs: 30000, message: "a page process of the studio" },
  );
}

/**
 * Crashes each page process with SIGSEGV, as a fault in its painting thread
 * does. The engine's script runtime takes the first signal for one of its
 * own and goes on; one more then ends the process. Answers the pids crashed.
 */
export async function crashPages(studio) {
  const pages = await pagesOf(studio);
  for (const pid of pages) {
    await waitFor(
      () => {
        if (!isLive(pid)) return true;
        process.kill(pid, "SIGSEGV");
        return false;
      },
      { timeoutMs: 10000, intervalMs: 200, message: `page process ${pid} ending on SIGSEGV` },
    );
  }
  return pages;
}

/** Waits until the studio has logged `count` ends of its page; answers the lines. */
export function pageEndsLogged(app, count) {
  return waitFor(() => (app.pageEnds().length >= count ? app.pageEnds() : null), {
    timeoutMs: 20000,
    message: `the studio's line for end ${count} of its page; it said: ${JSON.stringify(app.errorOutput().slice(-600))}`,
  });
}

