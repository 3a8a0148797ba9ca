import { describe, expect, it } from "vitest";

import type { NodeParameterView, NodeTypePort } from "../../generation";
import type { Translate } from "../../i18n";
import { QWEN_IMAGE_2_1 } from "./nodeCardModel";
import { hintAspectRatio, parameterHint, type HintFacts } from "./parameterHints";

// Answers with the key, so a case shows which text it chose.
const t = ((key: string) => key) as Translate;

const select = (key: string): NodeParameterView => ({ type: "select", key, label: key, options: [], defaultValue: "none" });
const slider: NodeParameterView = { type: "slider", key: "strength", label: "Strength", min: 0, max: 1, step: 0.1, defaultValue: 0.5 } as NodeParameterView;
const image = { id: "image", label: "Image" } as unknown as NodeTypePort;
const facts = (more: Partial<HintFacts> = {}): HintFacts => ({ definitionId: "other", stored: {}, imageInputs: [], aspectRatio: "1:1", ...more });

describe("the hint under a parameter", () => {
  it.each<[string, NodeParameterView, unknown, HintFacts, string]>([
    ["a non-choice gives none", slider, 0.3, facts(), ""],
    ["the choice none gives none, even for a camera angle without an image", select("cameraAngle"), "none", facts(), ""],
    ["a camera angle without an image asks for one", select("cameraAngle"), "high", facts(), "inspector.hints.cameraAngleNeedsImage"],
    ["a camera angle with an image gives the option's own hint", select("cameraAngle"), "high", facts({ imageInputs: [image] }), "nodes.parameterOptionHints.cameraAngle.high"],
    ["a camera move over an image without a first frame asks for one", select("cameraMove"), "orbit", facts({ imageInputs: [image] }), "inspector.hints.cameraMoveFirstFrame"],
    ["a camera move over an image with the first frame unassigned asks for one", select("cameraMove"), "orbit", facts({ imageInputs: [image], stored: { firstFrameSource: 0 } }), "inspector.hints.cameraMoveFirstFrame"],
    ["a camera move with an assigned first frame gives the option's own hint", select("cameraMove"), "orbit", facts({ imageInputs: [image], stored: { firstFrameSource: "1" } }), "nodes.parameterOptionHints.cameraMove.orbit"],
  ])("%s", (_label, parameter, value, given, hint) => {
    expect(parameterHint(parameter, value, given, t)).toBe(hint);
  });

  it("gives a resolution's pixel size in the node's aspect ratio, turned with it", () => {
    const resolution = select("resolution");
    const landscape = parameterHint(resolution, "1080p", facts({ definitionId: QWEN_IMAGE_2_1, aspectRatio: "16:9" }), t);
    const portrait = parameterHint(resolution, "1080p", facts({ definitionId: QWEN_IMAGE_2_1, aspectRatio: "9:16" }), t);
    expect(landscape).toBe("1920 × 1088");
    expect(portrait).toBe("1088 × 1920");
    expect(parameterHint(resolution, "1080p", facts({ aspectRatio: "16:9" }), t)).toBe("nodes.parameterOptionHints.resolution.1080p");
  });
});

describe("the aspect ratio a hint is sized for", () => {
  it.each([
    ["the node's own", { aspectRatio: "4:3" }, { aspectRatio: "16:9" }, "4:3"],
    ["the workflow's when the node's is empty", { aspectRatio: "" }, { aspectRatio: "16:9" }, "16:9"],
    ["the workflow's when the node's is not text", { aspectRatio: 5 }, { aspectRatio: "16:9" }, "16:9"],
    ["the settings' when neither has one", {}, {}, "1:1"],
  ])("is %s", (_label, stored, defaults, expected) => {
    expect(hintAspectRatio(stored, defaults, "1:1")).toBe(expected);
  });
});
