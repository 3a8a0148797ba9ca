// `gzip -n` of a file into another: no name and no time in the header, so
// the same input always gives the same bytes (and digest). gzip(1) itself
// rather than Node's zlib, whose bytes differ: a digest recorded from one
// would not match the other. The output is hashed and counted as it is
// written, in one pass.

import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { createWriteStream } from "node:fs";
import { Transform } from "node:stream";
import { pipeline } from "node:stream/promises";

/** Resolves with the {size, sha256} of the gzip stream written to `target`. */
export function gzipFile(source, target, mode = 0o644) {
  const hash = createHash("sha256");
  let size = 0;
  const measure = new Transform({
    transform(chunk, _encoding, done) {
      hash.update(chunk);
      size += chunk.length;
      done(null, chunk);
    },
  });
  return new Promise((resolve, reject) => {
    const child = spawn("gzip", ["-n", "-c", source], { stdio: ["ignore", "pipe", "pipe"] });
    let errors = "";
    child.stderr.on("data", (chunk) => {
      errors += chunk;
    });
    const written = pipeline(child.stdout, measure, createWriteStream(target, { mode }));
    child.once("error", reject);
    child.once("close", (code) => {
      written.then(
        () => (code === 0 ? resolve({ size, sha256: hash.digest("hex") }) : reject(new Error(`gzip ended with ${code}: ${errors.trim()}`))),
        reject,
      );
    });
  });
}
