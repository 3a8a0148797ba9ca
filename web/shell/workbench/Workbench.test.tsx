import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createRef } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";

import { i18n } from "../../i18n/i18n";
import { usePanelChrome, type PanelChrome } from "./PanelChromeContext";
import { lazyPanel, preloadWorkbenchPanels, registerWorkbenchPanel } from "./panelRegistry";
import { Workbench, type WorkbenchHandle, type WorkbenchProps } from "./Workbench";

const A = { id: "workflow-a", title: "Alpha" };
const B = { id: "workflow-b", title: "Beta" };

function renderWorkbench(overrides: Partial<WorkbenchProps> = {}) {
  const ref = createRef<WorkbenchHandle>();
  const props: WorkbenchProps = {
    workflows: [A, B],
    activeWorkflowId: A.id,
    mode: "node",
    onCloseWorkflow: vi.fn(),
    onSelectWorkflow: vi.fn(),
    ...overrides,
  };
  const view = render(<Workbench {...props} ref={ref} />);
  return { ...view, props, ref };
}

beforeAll(() => {
  // jsdom measures nothing; the docking view only needs the observer to exist.
  if (typeof window.ResizeObserver !== "function") {
    window.ResizeObserver = class {
      observe(): void {}
      unobserve(): void {}
      disconnect(): void {}
    };
  }
  if (typeof window.matchMedia !== "function") {
    window.matchMedia = (query: string) =>
      ({
        // A mouse: tabs offer their close buttons on hover.
        matches: query.includes("hover"),
        media: query,
        onchange: null,
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
        addListener: () => undefined,
        removeListener: () => undefined,
        dispatchEvent: () => false,
      }) as MediaQueryList;
  }
});

describe("Workbench", () => {
  it("shows the node mode's groups with translated panel titles and workflow tabs", async () => {
    const { container } = renderWorkbench();
    expect(container.querySelector("section.workspace-layout")).not.toBeNull();
    expect(screen.getByRole("tab", { name: "Files" })).toBeDefined();
    expect(screen.getByRole("tab", { name: "Alpha" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("tab", { name: "Beta" }).getAttribute("title")).toBe("Beta");

    await act(() => i18n.changeLanguage("zh-Hant"));
    expect(screen.getByRole("tab", { name: "檔案" })).toBeDefined();
    expect(screen.getByRole("tab", { name: "節點庫" })).toBeDefined();
  });

  it("asks the studio to close a workflow and keeps its tab until the workflow goes", () => {
    const { props, rerender, ref } = renderWorkbench();
    const beta = screen.getByRole("tab", { name: "Beta" });
    const close = beta.querySelector("[data-layout-path$='/button/close']");
    expect(close).not.toBeNull();
    fireEvent.click(close as Element);
    expect(props.onCloseWorkflow).toHaveBeenCalledWith(B.id);
    expect(screen.getByRole("tab", { name: "Beta" })).toBeDefined();

    rerender(<Workbench {...props} workflows={[A]} ref={ref} />);
    expect(screen.queryByRole("tab", { name: "Beta" })).toBeNull();
  });

  it("marks the tabs of workflows with unsaved changes, and only while they have them", () => {
    const { props, rerender, ref } = renderWorkbench({ modifiedWorkflowIds: [B.id] });
    const marks = (name: RegExp) => within(screen.getByRole("tab", { name })).queryAllByRole("img", { name: "Unsaved changes" });
    expect(marks(/Beta/)).toHaveLength(1);
    expect(marks(/Alpha/)).toHaveLength(0);
    rerender(<Workbench {...props} modifiedWorkflowIds={[A.id]} ref={ref} />);
    expect(marks(/Beta/)).toHaveLength(0);
    expect(marks(/Alpha/)).toHaveLength(1);
  });

  it("opens a group's panel menu, adds a panel from it and closes on Escape", () => {
    const { ref } = renderWorkbench();
    const buttons = screen.getAllByRole("button", { name: "Panel options" });
    // One per group: library, node list, centre, right.
    expect(buttons).toHaveLength(4);

    fireEvent.click(buttons[3] as HTMLElement);
    const menu = screen.getByRole("menu");
    expect(menu.classList.contains("project-context-menu")).toBe(true);
    expect(menu.classList.contains("panel-menu")).toBe(true);
    expect(within(menu).getByText("Add a panel").classList.contains("toolbar-menu-heading")).toBe(true);
    const items = within(menu).getAllByRole("menuitem").map((item) => item.textContent);
    expect(items).toEqual(["Maximize this group", "Preview", "Timeline", "Close Inspector"]);

    fireEvent.click(within(menu).getByRole("menuitem", { name: "Preview" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(JSON.stringify(ref.current?.getLayoutModel())).toContain('"component":"preview"');
    expect(screen.getByRole("tab", { name: "Preview" }).getAttribute("aria-selected")).toBe("true");

    fireEvent.click(screen.getAllByRole("button", { name: "Panel options" })[2] as HTMLElement);
    expect(screen.getByRole("menu")).toBeDefined();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("closes a workflow from the panel menu through the studio", () => {
    const { props } = renderWorkbench();
    fireEvent.click(screen.getAllByRole("button", { name: "Panel options" })[2] as HTMLElement);
    fireEvent.click(screen.getByRole("menuitem", { name: "Close Alpha" }));
    expect(props.onCloseWorkflow).toHaveBeenCalledWith(A.id);
    expect(screen.getByRole("tab", { name: "Alpha" })).toBeDefined();
  });

  it("shows a mode's layout through its handle and closes an open menu", () => {
    const { ref } = renderWorkbench();
    fireEvent.click(screen.getAllByRole("button", { name: "Panel options" })[0] as HTMLElement);
    act(() => ref.current?.showModeLayout("edit"));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByRole("tab", { name: "Preview" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.queryByRole("tab", { name: "Node Library" })).toBeNull();
  });

  it("lends a lone Timeline the group's menu and a drag handle, and takes them back once it has company", async () => {
    const seen: PanelChrome[] = [];
    function TimelineStandIn() {
      const chrome = usePanelChrome();
      seen.push(chrome);
      return (
        <div className="timeline-stand-in">
          <div className="timeline-title" draggable title={chrome.dragHint} onDragStart={chrome.onDragStart}>
            Timeline
          </div>
          {chrome.menu}
        </div>
      );
    }
    const unregister = registerWorkbenchPanel("timeline", TimelineStandIn);
    // Tab contents are drawn into groups of some size; give the view a window to lay out.
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(DOMRect.fromRect({ x: 0, y: 0, width: 1400, height: 880 }));
    try {
      const { ref } = renderWorkbench({ mode: "edit" });
      expect(screen.queryByRole("tab", { name: "Timeline" })).toBeNull();
      // The docking view draws tab contents once it has laid the groups out.
      const header = await waitFor(() => {
        const found = document.querySelector<HTMLElement>(".timeline-stand-in");
        if (found === null) throw new Error("the timeline is not drawn yet");
        return found;
      });
      expect(within(header).getByText("Timeline").getAttribute("title")).toBe("Drag to move this panel");
      const menuButton = within(header).getByRole("button", { name: "Panel options" });
      expect(menuButton.className).toBe("panel-menu-button tool");

      fireEvent.click(menuButton);
      fireEvent.click(screen.getByRole("menuitem", { name: "Node Library" }));
      expect(screen.getByRole("tab", { name: "Timeline" })).toBeDefined();
      await waitFor(() => expect(seen.at(-1)).toEqual({}));
      expect(JSON.stringify(ref.current?.getLayoutModel())).toContain('"id":"nodeLibrary"');
    } finally {
      act(() => unregister());
    }
  });

  it("draws the rest of the studio while a lazily loaded view is still coming, and the view once it is in", async () => {
    let loads = 0;
    let arrive!: () => void;
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    const Files = lazyPanel(async () => {
      loads += 1;
      await arrived;
      return () => <p className="files-view">files view</p>;
    });
    const Library = lazyPanel(() => Promise.resolve(() => <p className="library-view">library view</p>));
    const removals = [registerWorkbenchPanel("projects", Files), registerWorkbenchPanel("nodeLibrary", Library)];
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(DOMRect.fromRect({ x: 0, y: 0, width: 1400, height: 880 }));
    try {
      await Library.preload();
      const { container } = renderWorkbench();
      // The preloaded view draws with the first layout, the other one leaves only its own panel empty.
      await waitFor(() => expect(container.querySelector(".library-view")).not.toBeNull());
      expect(screen.getByRole("tab", { name: "Files" })).toBeDefined();
      expect(container.querySelector(".files-view")).toBeNull();

      const preloading = preloadWorkbenchPanels();
      await act(async () => arrive());
      await preloading;
      await waitFor(() => expect(container.querySelector(".files-view")).not.toBeNull());
      expect(loads).toBe(1);
    } finally {
      act(() => removals.forEach((remove) => remove()));
    }
  });
});
