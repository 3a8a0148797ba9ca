// The stand-in run as a program, as scripts/run.sh and the desktop tests run
// it: started, read up to its listening line, and ended.
import { spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

/**
 * What a program start with nothing to reuse costs: one FFmpeg run encoding
 * the served media (about 1.5 s on an idle machine, 13 s seen with the
 * machine's load at eight times its cores), the FFmpeg package gzipped and a
 * certificate made. Everything after that reads the caches and starts in a
 * few seconds, inside the default time of a test.
 */
export const COLD_START_TIMEOUT_MS = 60_000;

const SCRIPT = fileURLToPath(new URL("./server.mjs", import.meta.url));

export interface Announced {
  event: string;
  port: number;
  url: string;
  demo: { email: string; password: string };
  https?: { port: number; url: string; caFile: string };
  ffmpeg?: { path: string; size: number; sha256: string };
}

/** Starts the program with `args` and resolves once it has said where it listens. */
export async function startProgram(args: string[]): Promise<{ child: ChildProcess; announced: Announced }> {
  const child = spawn(process.execPath, [SCRIPT, ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const exited = once(child, "exit").then(([code]) => {
    throw new Error(`the fake cloud exited with ${String(code)} before it listened`);
  });
  const [line] = (await Promise.race([once(createInterface({ input: child.stdout! }), "line"), exited])) as [string];
  return { child, announced: JSON.parse(line) as Announced };
}

/** Ends the program with SIGTERM; resolves with its exit code. */
export async function endProgram(child: ChildProcess): Promise<number | null> {
  if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
  const exited = once(child, "exit");
  child.kill("SIGTERM");
  const [code] = (await exited) as [number | null];
  return code;
}
