import { afterEach, describe, expect, it } from "vitest";

import { registeredPanel } from "../shell/workbench/panelRegistry";
import { installHostMock } from "../test/hostMock";
import { setActiveWorkflowPath } from "../workflow";
import { composeStudio } from "./composeStudio";

afterEach(() => setActiveWorkflowPath(null));

describe("composeStudio", () => {
  it("puts the views of its panel table in the workbench, and takes them out again", () => {
    const Timeline = () => <p>timeline</p>;
    const Outputs = () => <p>outputs</p>;
    const studio = composeStudio({ timeline: Timeline, outputs: Outputs });
    expect([registeredPanel("timeline"), registeredPanel("outputs"), registeredPanel("preview")]).toEqual([
      Timeline,
      Outputs,
      undefined,
    ]);
    studio.dispose();
    expect([registeredPanel("timeline"), registeredPanel("outputs")]).toEqual([undefined, undefined]);
  });

  it("gives each studio its own services, so that one run's restored outputs stay its own", () => {
    const first = composeStudio({}).services;
    const second = composeStudio({}).services;
    first.outputs.addRestoredOutputs([{ id: "out-1", name: "one.png", kind: "image" }]);
    expect(first.outputs.records.getSnapshot().map((output) => output.id)).toEqual(["out-1"]);
    expect(second.outputs.records.getSnapshot()).toEqual([]);
  });

  it("checks the disk of the active workflow's folder for the low-disk warning", async () => {
    const host = installHostMock();
    host.reply("storage_space", {
      workflow: { disk: "/", freeBytes: 2 * 1024 ** 3, low: false },
      cache: { disk: "/", freeBytes: 2 * 1024 ** 3, low: false },
    });
    const { storage } = composeStudio({}).services;
    setActiveWorkflowPath("/flows/Trip/Trip.zvw");
    await storage?.warnIfLowDisk();
    expect(host.lastCall("storage_space").wire).toEqual({ workflowPath: "/flows/Trip/Trip.zvw" });
  });
});
