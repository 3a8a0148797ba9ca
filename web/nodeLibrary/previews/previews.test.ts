// @vitest-environment node
import { spawn } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import path from "node:path";
import type { Readable } from "node:stream";
import { beforeAll, describe, expect, it } from "vitest";
import { listNodeDefinitions } from "../../generation";

const folder = import.meta.dirname;
const PICTURES = [
  "external.gpt_image_2",
  "i2v.general.first_last_frame_a",
  "i2v.general.single_image_a",
  "minimax.h3.nsfw",
  "qwen.image_2_1.nsfw",
  "qwen.image_edit_2511.nsfw",
  "seedance.2_0.standard",
  "t2i.anime.base_a",
  "t2i.general.natural_b",
  "t2i.general.quality_b",
];
const CLIPS = ["i2v.general.first_last_frame_a", "i2v.general.single_image_a", "minimax.h3.nsfw", "seedance.2_0.standard"];
const FILES = [...PICTURES.map((name) => `${name}.jpg`), ...CLIPS.map((name) => `${name}.mp4`)];

interface Stream {
  codec_type: string;
  codec_name: string;
  width?: number;
  height?: number;
  /** Frames the decoder gave back. */
  nb_read_frames: number;
}

interface Probe {
  streams: Stream[];
  /** From the stored packets' timestamps: the length the container claims. */
  seconds: number;
}

interface FrameList {
  headers: Map<number, Map<string, string>>;
  /** Per stream, each packet's [pts, duration] in the stream's time base. */
  packets: Map<number, [number, number][]>;
}

/** Reads FFmpeg's frame listing: "#key N: value" headers, then "stream, dts, pts, duration, size, crc" lines. */
function parseFrameList(text: string): FrameList {
  const headers = new Map<number, Map<string, string>>();
  const packets = new Map<number, [number, number][]>();
  for (const line of text.split("\n")) {
    const header = /^#(\w+) (\d+): (.*)$/.exec(line);
    if (header) {
      const [, key = "", index = "", value = ""] = header;
      const stream = headers.get(Number(index)) ?? new Map<string, string>();
      stream.set(key, value.trim());
      headers.set(Number(index), stream);
    } else if (/^\d/.test(line)) {
      const [index = NaN, , pts = NaN, duration = NaN] = line.split(",").map((field) => Number(field.trim()));
      const list = packets.get(index) ?? [];
      list.push([pts, duration]);
      packets.set(index, list);
    }
  }
  return { headers, packets };
}

function probeOf(stored: FrameList, decoded: FrameList): Probe {
  let seconds = 0;
  const streams = [...stored.headers].map(([index, header]): Stream => {
    const [num = NaN, den = NaN] = (header.get("tb") ?? "").split("/").map(Number);
    const packets = stored.packets.get(index) ?? [];
    if (packets.length > 0) {
      const start = Math.min(...packets.map(([pts]) => pts));
      const end = Math.max(...packets.map(([pts, duration]) => pts + duration));
      seconds = Math.max(seconds, ((end - start) * num) / den);
    }
    const [width, height] = (header.get("dimensions") ?? "").split("x").map(Number);
    return {
      codec_type: header.get("media_type") ?? "",
      codec_name: header.get("codec_id") ?? "",
      ...(width === undefined || height === undefined ? {} : { width, height }),
      nb_read_frames: decoded.packets.get(index)?.length ?? 0,
    };
  });
  return { streams, seconds };
}

function collect(stream: Readable | null | undefined): Promise<string> {
  if (!stream) return Promise.reject(new Error("no pipe"));
  const chunks: Buffer[] = [];
  stream.on("data", (chunk: Buffer) => chunks.push(chunk));
  return new Promise((resolve, reject) => {
    stream.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    stream.on("error", reject);
  });
}

interface MediaReport {
  probes: Map<string, Probe>;
  exitCode: number | null;
  /** Everything FFmpeg reported as an error while reading and decoding. */
  complaints: string;
}

/**
 * Lists each file's stored packets and decodes every frame, all in one FFmpeg
 * run: starting FFmpeg costs more than these small files take to decode, and
 * a run per file made the suite slow and sensitive to machine load. Each file
 * gets two listings on pipes of its own, the stored packets (codec, size,
 * timing) and the decoded frames, so a damaged file fails here and not in the
 * window.
 */
async function probeAll(names: readonly string[]): Promise<MediaReport> {
  const args = ["-hide_banner", "-nostdin", "-v", "error"];
  // One decoding thread per file: a thread pool for each small input costs more than it saves.
  for (const name of names) args.push("-threads", "1", "-i", path.join(folder, name));
  names.forEach((_, index) => {
    const storedFd = 3 + 2 * index;
    args.push("-map", String(index), "-c", "copy", "-f", "framecrc", `pipe:${storedFd}`);
    // Decoded frames are listed as references, not checksummed pixels: only their count matters.
    args.push("-map", String(index), "-c:v", "wrapped_avframe", "-f", "framecrc", `pipe:${storedFd + 1}`);
  });
  const child = spawn("ffmpeg", args, { stdio: ["ignore", "ignore", "pipe", ...names.flatMap(() => ["pipe", "pipe"] as const)] });
  const exited = new Promise<number | null>((resolve, reject) => {
    child.on("error", reject);
    child.on("close", resolve);
  });
  const pipes = names.flatMap((_, index) => [child.stdio[3 + 2 * index], child.stdio[4 + 2 * index]] as (Readable | null)[]);
  const [complaints = "", ...listings] = await Promise.all([collect(child.stderr), ...pipes.map(collect)]);
  const probes = new Map(
    names.map((name, index) => [name, probeOf(parseFrameList(listings[2 * index] ?? ""), parseFrameList(listings[2 * index + 1] ?? ""))]),
  );
  return { probes, exitCode: await exited, complaints };
}

function stems(extension: string): string[] {
  return readdirSync(folder)
    .filter((name) => name.endsWith(extension))
    .map((name) => name.slice(0, -extension.length))
    .sort();
}

describe("node preview media", () => {
  let media: MediaReport;
  beforeAll(async () => {
    media = await probeAll(FILES);
  });

  function probed(name: string): Probe {
    const probe = media.probes.get(name);
    if (!probe) throw new Error(`${name} was not probed`);
    return probe;
  }

  it("holds a picture for ten variants and a clip for four, named after variants of the catalogue", () => {
    expect(stems(".jpg")).toEqual(PICTURES);
    expect(stems(".mp4")).toEqual(CLIPS);
    const variantIds = listNodeDefinitions().flatMap((definition) => definition.variants.map((variant) => variant.id));
    expect(variantIds).toEqual(expect.arrayContaining(PICTURES));
  });

  it("reads and decodes every file without a complaint", () => {
    expect(media.complaints).toBe("");
    expect(media.exitCode).toBe(0);
  });

  it.for(PICTURES)("%s.jpg decodes as a 640 x 360 JPEG", (name) => {
    expect(probed(`${name}.jpg`).streams).toEqual([
      expect.objectContaining({ codec_type: "video", codec_name: "mjpeg", width: 640, height: 360, nb_read_frames: 1 }),
    ]);
  });

  it.for(CLIPS)("%s.mp4 decodes as a few seconds of silent H.264 under 400 KB", (name) => {
    const file = `${name}.mp4`;
    const { streams, seconds } = probed(file);
    expect(streams).toEqual([expect.objectContaining({ codec_type: "video", codec_name: "h264", width: 640, height: 360 })]);
    expect(seconds).toBeGreaterThanOrEqual(2);
    expect(seconds).toBeLessThanOrEqual(6);
    expect(streams[0]?.nb_read_frames).toBeGreaterThanOrEqual(Math.floor(seconds * 24) - 1);
    expect(statSync(path.join(folder, file)).size).toBeLessThan(400 * 1024);
  });
});
