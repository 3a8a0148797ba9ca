// @vitest-environment node
import { execFile } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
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

interface Probe {
  streams: { codec_type: string; codec_name: string; width?: number; height?: number; nb_read_frames?: string }[];
  format: { duration?: string };
}

/** Decodes every frame of the file, so a damaged file fails here and not in the window. */
async function probe(file: string): Promise<Probe> {
  const { stdout } = await promisify(execFile)(
    "ffprobe",
    ["-v", "error", "-count_frames", "-show_entries", "stream=codec_type,codec_name,width,height,nb_read_frames:format=duration", "-of", "json", file],
    { encoding: "utf8" },
  );
  return JSON.parse(stdout) as Probe;
}

function stems(extension: string): string[] {
  return readdirSync(folder)
    .filter((name) => name.endsWith(extension))
    .map((name) => name.slice(0, -extension.length))
    .sort();
}

describe("node preview media", () => {
  it("holds a picture for ten variants and a clip for four, named after variants of the catalogue", () => {
    expect(stems(".jpg")).toEqual(PICTURES);
    expect(stems(".mp4")).toEqual(CLIPS);
    const variantIds = listNodeDefinitions().flatMap((definition) => definition.variants.map((variant) => variant.id));
    expect(variantIds).toEqual(expect.arrayContaining(PICTURES));
  });

  it.concurrent.for(PICTURES)("%s.jpg decodes as a 640 x 360 JPEG", async (name, { expect }) => {
    const { streams } = await probe(path.join(folder, `${name}.jpg`));
    expect(streams).toEqual([
      expect.objectContaining({ codec_type: "video", codec_name: "mjpeg", width: 640, height: 360, nb_read_frames: "1" }),
    ]);
  });

  it.concurrent.for(CLIPS)("%s.mp4 decodes as a few seconds of silent H.264 under 400 KB", async (name, { expect }) => {
    const file = path.join(folder, `${name}.mp4`);
    const { streams, format } = await probe(file);
    expect(streams).toEqual([expect.objectContaining({ codec_type: "video", codec_name: "h264", width: 640, height: 360 })]);
    const seconds = Number(format.duration);
    expect(seconds).toBeGreaterThanOrEqual(2);
    expect(seconds).toBeLessThanOrEqual(6);
    expect(Number(streams[0]?.nb_read_frames)).toBeGreaterThanOrEqual(Math.floor(seconds * 24) - 1);
    expect(statSync(file).size).toBeLessThan(400 * 1024);
  });
});
