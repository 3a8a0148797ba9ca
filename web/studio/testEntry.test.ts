import { afterEach, describe, expect, it } from "vitest";

import { getActiveWorkflowPath, setActiveWorkflowPath } from "../model";
import { installHostMock } from "../test/hostMock";
import { installTestEntry } from "./testEntry";

afterEach(() => {
  delete window.__ZUVI_TEST__;
  setActiveWorkflowPath(null);
});

describe("the test entry", () => {
  it("is absent in a release build", () => {
    installHostMock({ config: { testBuild: false } });
    expect(installTestEntry()).toBe(false);
    expect(window.__ZUVI_TEST__).toBeUndefined();
  });

  it("is absent outside the desktop application", () => {
    expect(installTestEntry()).toBe(false);
    expect(window.__ZUVI_TEST__).toBeUndefined();
  });

  it("calls registered functions by name in a build with test hooks", async () => {
    installHostMock({ config: { testBuild: true } });
    expect(installTestEntry()).toBe(true);
    const entry = window.__ZUVI_TEST__;
    expect(entry?.names()).toEqual(expect.arrayContaining(["outputs.persistGeneratedOutput", "outputs.state", "workflow.setActiveWorkflowPath"]));
    await entry?.call("workflow.setActiveWorkflowPath", "/w/Flow/Flow.zvw");
    expect(getActiveWorkflowPath()).toBe("/w/Flow/Flow.zvw");
    await entry?.call("outputs.addOutput", { id: "o1", kind: "image", name: "a.png" });
    expect(await entry?.call("outputs.state")).toMatchObject({ outputs: [{ id: "o1" }], selectedOutputId: null });
  });

  it("rejects with the message of a failure and with the name of an unknown function", async () => {
    installHostMock({ config: { testBuild: true } });
    installTestEntry();
    const entry = window.__ZUVI_TEST__;
    await expect(
      entry?.call("outputs.persistLocalTextOutput", { id: "t", kind: "text", name: "t.txt" }, { nodeId: "n", nodeTitle: "N", operation: "x", text: "x" }),
    ).rejects.toBe("Missing workflow storage path.");
    await expect(entry?.call("outputs.nothing")).rejects.toBe("No test function outputs.nothing");
  });
});
