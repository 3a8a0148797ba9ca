// @vitest-environment node
// One plan of every form, kept as the JSON the service receives. The fake
// cloud's tests send these same files, so a change to a body shows in both.

import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useSettingsStore } from "../../shell";
import { graphEdge, graphNode, planGraph, remoteImage, remoteMedia, type PlannedGraph } from "../testing/graphNodes";
import { connectStudioSettingsPerTest } from "../testing/studioSettings";

connectStudioSettingsPerTest();

const FOLDER = fileURLToPath(new URL("../../../tests/fixtures/task-plans/", import.meta.url));

const settings = useSettingsStore.getState();
beforeEach(() => useSettingsStore.setState({ defaultAspectRatio: "16:9", defaultResolution: "720p", enableNsfwNodes: true }));
afterEach(() => useSettingsStore.setState(settings, true));

const GRAPHS: Readonly<Record<string, PlannedGraph>> = {
  "zuvi-task": {
    node: graphNode("frames", "zuvi.video.image_to_video", {
      variantId: "i2v.general.first_last_frame_a",
      parameters: { prompt: "the tide comes in", input_duration: "6" },
    }),
    sources: [graphNode("first", "zuvi.image.input", { outputAssetIds: ["shore"] }), graphNode("last", "zuvi.image.input", { outputAssetIds: ["flood"] })],
    edges: [graphEdge("last", "image", "frames", "lastFrameImage"), graphEdge("first", "image", "frames", "sourceImage")],
    assets: { shore: remoteImage("shore"), flood: remoteImage("flood") },
  },
  "external-image": {
    node: graphNode("poster", "zuvi.image.external_image", { parameters: { prompt: "a film poster in the style of the reference" } }),
    sources: [graphNode("ref", "zuvi.image.input", { outputAssetIds: ["style"] })],
    edges: [graphEdge("ref", "image", "poster", "referenceImages")],
    assets: { style: remoteImage("style") },
  },
  "external-video": {
    node: graphNode("shot", "zuvi.video.seedance", {
      parameters: { prompt: "the camera follows a cyclist", resolution: "1080p", seed: "42" },
    }),
    sources: [graphNode("frame", "zuvi.image.input", { outputAssetIds: ["cyclist"] })],
    edges: [graphEdge("frame", "image", "shot", "reference")],
    assets: { cyclist: remoteImage("cyclist") },
  },
  "external-audio": {
    node: graphNode("cover", "zuvi.audio.suno_cover", { parameters: { style: " lo-fi ", vocal_gender: "Female" } }),
    sources: [graphNode("song", "zuvi.audio.suno_music", { outputAssetIds: ["song-2"] })],
    edges: [graphEdge("song", "audio", "cover", "audio")],
    assets: { "song-2": remoteMedia("song-2", "audio", { externalTaskId: "suno-task-5", modelName: "suno", metadata: { audioIndex: 2 } }) },
  },
  "external-text": {
    node: graphNode("subs", "zuvi.text.grok_translate", {
      parameters: { prompt: "Where were you last night?", sourceLanguage: "English", targetLanguage: "Japanese", translationMode: "subtitle" },
    }),
  },
};

describe("golden task plans", () => {
  it("keeps one file for every plan form", () => {
    expect(readdirSync(FOLDER).sort()).toEqual(Object.keys(GRAPHS).map((name) => `${name}.json`).sort());
  });

  it.each(Object.keys(GRAPHS))("%s", (name) => {
    const golden: unknown = JSON.parse(readFileSync(`${FOLDER}${name}.json`, "utf8"));
    const plan = planGraph(GRAPHS[name]!, `node-request-golden-${name}`);
    expect(JSON.parse(JSON.stringify(plan))).toStrictEqual(golden);
  });
});
