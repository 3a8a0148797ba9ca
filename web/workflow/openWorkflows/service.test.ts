import { afterEach, describe, expect, it } from "vitest";

import { i18n } from "../../i18n/i18n";
import { useWorkflowGraphStore } from "../graphStore";
import { graphNode } from "../testing/graph";
import { openWorkflowsService } from "./service";

afterEach(async () => {
  await i18n.changeLanguage("en");
});

describe("the workflow service's selected node", () => {
  it("names the selected node as the catalogue does in the interface language, and nothing without a selection", async () => {
    const service = openWorkflowsService();
    useWorkflowGraphStore.setState({ nodes: [graphNode("t", "text_input", { title: "stored title" })], edges: [], selectedNodeId: null });
    expect(service.selectedNode()).toBeNull();

    useWorkflowGraphStore.setState({ selectedNodeId: "t" });
    expect(service.selectedNode()).toEqual({ id: "t", title: "Text Input" });
    await i18n.changeLanguage("zh-Hant");
    expect(service.selectedNode()).toEqual({ id: "t", title: "文字輸入" });
  });
});
