// Plain media files for download tests, at /media/<name>: GET and HEAD with
// Content-Type, Content-Length, a strong ETag and single byte ranges (206,
// or 416 past the end), as an ordinary file server answers. Tests register
// the files through the control endpoint, with per-name knobs for the faults
// a download must survive: a pause between pieces, a connection dropped
// after N bytes, a body without a length; and a hold at a byte position that
// keeps a transfer running until the test lets it go, so that a test can
// look at a download in progress however fast or slow the machine is.

import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";

const DEFAULT_PIECE_BYTES = 64 * 1024;

/**
 * A hold at byte `at` of a file: every transfer that gets there with bytes
 * still to send waits until `release()`, and none waits after it. A transfer
 * counts as waiting from the moment it sends the last byte before the hold,
 * so a client that has read up to the hold always finds it counted.
 */
function makeHold(at) {
  let open;
  const opened = new Promise((resolve) => {
    open = resolve;
  });
  const hold = {
    at,
    released: false,
    waiting: new Set(),
    opened,
    /** Lets every transfer go on; answers how many were waiting. */
    release() {
      const count = hold.waiting.size;
      hold.released = true;
      hold.waiting.clear();
      open();
      return count;
    },
  };
  return hold;
}

/**
 * Checks and stores one registration:
 * { name, text | base64 | path, contentType?, pauseMs?, pieceBytes?, dropAfter?, holdAt?, noLength? }.
 * A registration under a name already served lets any transfer held on the
 * old file go on.
 */
export async function registerMedia(state, spec) {
  if (spec === null || typeof spec !== "object") throw new Error("a media file must be an object");
  const { name } = spec;
  if (typeof name !== "string" || name === "" || name.includes("/")) throw new Error("a media file needs a name without '/'");
  let bytes;
  if (typeof spec.text === "string") bytes = Buffer.from(spec.text, "utf8");
  else if (typeof spec.base64 === "string") bytes = Buffer.from(spec.base64, "base64");
  else if (typeof spec.path === "string") bytes = await readFile(spec.path);
  else throw new Error("a media file needs text, base64 or path");
  for (const knob of ["pauseMs", "pieceBytes", "dropAfter", "holdAt"]) {
    const value = spec[knob];
    if (value !== undefined && !(Number.isInteger(value) && value >= (knob === "pieceBytes" ? 1 : 0))) {
      throw new Error(`${knob} must be a whole number`);
    }
  }
  const entry = {
    bytes,
    contentType: typeof spec.contentType === "string" ? spec.contentType : "application/octet-stream",
    etag: `"${createHash("sha256").update(bytes).digest("hex").slice(0, 32)}"`,
    pauseMs: spec.pauseMs ?? 0,
    pieceBytes: spec.pieceBytes ?? DEFAULT_PIECE_BYTES,
    dropAfter: spec.dropAfter ?? null,
    hold: spec.holdAt === undefined ? null : makeHold(spec.holdAt),
    noLength: spec.noLength === true,
  };
  state.media.get(name)?.hold?.release();
  state.media.set(name, entry);
  return { name, size: bytes.length, etag: entry.etag };
}

/**
 * The single range a Range header asks for within `size` bytes: {start, end}
 * (inclusive), "unsatisfiable", or null when the header is absent or not one
 * byte range (the whole file is then sent).
 */
export function parseRange(header, size) {
  if (typeof header !== "string") return null;
  const match = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!match || (match[1] === "" && match[2] === "")) return null;
  if (match[1] === "") {
    const suffix = Number(match[2]);
    if (suffix === 0 || size === 0) return "unsatisfiable";
    return { start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(match[1]);
  const end = match[2] === "" ? size - 1 : Math.min(Number(match[2]), size - 1);
  if (match[2] !== "" && Number(match[2]) < start) return null;
  if (start >= size) return "unsatisfiable";
  return { start, end };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Lets the transfers held on a file go on (and holds none after); answers
 * how many were waiting, or null when the file has no hold.
 */
export function releaseMedia(state, name) {
  const hold = state.media.get(name)?.hold;
  return hold ? hold.release() : null;
}

/** How many transfers wait at a file's hold now, or null when the file has no hold. */
export function heldMedia(state, name) {
  const hold = state.media.get(name)?.hold;
  return hold ? hold.waiting.size : null;
}

/** Lets every held transfer go on: the files they belong to are being forgotten. */
export function releaseAllMedia(state) {
  for (const entry of state.media?.values() ?? []) entry.hold?.release();
}

export function serveMedia({ method, params, headers, state }) {
  const entry = state.media.get(params.name);
  if (entry === undefined) return { status: 404, json: { error: "Not found" } };
  const size = entry.bytes.length;
  const common = { "Content-Type": entry.contentType, ETag: entry.etag, "Accept-Ranges": "bytes" };

  // A range is honoured only while the caller's validator still matches.
  const ifRange = headers["if-range"];
  let range = parseRange(headers.range, size);
  if (ifRange !== undefined && ifRange !== entry.etag) range = null;
  if (range === "unsatisfiable") {
    return { status: 416, raw: "", headers: { ...common, "Content-Range": `bytes */${size}` } };
  }
  const start = range ? range.start : 0;
  const end = range ? range.end : size - 1;
  const body = entry.bytes.subarray(start, end + 1);
  const replyHeaders = { ...common };
  if (range) replyHeaders["Content-Range"] = `bytes ${start}-${end}/${size}`;
  if (!entry.noLength) replyHeaders["Content-Length"] = String(body.length);
  return {
    status: range ? 206 : 200,
    headers: replyHeaders,
    stream: async (res) => {
      if (method === "HEAD") return res.end();
      const limit = entry.dropAfter === null ? body.length : Math.min(entry.dropAfter, body.length);
      // The hold as an offset into this reply; none when the reply starts past
      // it or ends before it.
      const { hold } = entry;
      const holdOffset = hold !== null && hold.at >= start && hold.at - start < limit ? hold.at - start : null;
      const transfer = {};
      let gone = false;
      const closed = new Promise((resolve) => res.once("close", resolve)).then(() => {
        gone = true;
      });
      if (holdOffset === 0 && !hold.released) hold.waiting.add(transfer);
      for (let offset = 0; offset < limit; ) {
        if (offset === holdOffset) {
          // The head goes out before the wait, also when no byte precedes the hold.
          res.flushHeaders();
          await Promise.race([hold.opened, closed]);
          hold.waiting.delete(transfer);
        } else if (offset > 0 && entry.pauseMs > 0) {
          await sleep(entry.pauseMs);
        }
        if (res.destroyed || gone) return;
        // A piece never runs over the hold: the client gets every byte before it.
        const pieceEnd = Math.min(offset + entry.pieceBytes, holdOffset !== null && holdOffset > offset ? holdOffset : limit);
        if (pieceEnd === holdOffset && !hold.released) hold.waiting.add(transfer);
        const piece = body.subarray(offset, pieceEnd);
        offset = pieceEnd;
        if (!res.write(piece)) await new Promise((resolve) => res.once("drain", resolve));
      }
      if (limit < body.length) {
        // Cut short, as a server that died would: the client sees the connection end.
        await new Promise((resolve) => res.socket?.end(resolve) ?? resolve());
        res.destroy();
        return;
      }
      res.end();
    },
  };
}

export const mediaRoutes = [
  { method: "GET", path: "/media/:name", auth: false, handle: serveMedia },
  { method: "HEAD", path: "/media/:name", auth: false, handle: serveMedia },
];
