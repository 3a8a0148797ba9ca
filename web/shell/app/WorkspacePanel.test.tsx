import { render } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it } from "vitest";

import { WorkspacePanel } from "./WorkspacePanel";

describe("WorkspacePanel", () => {
  it("is a section with its own class first, passing attributes and the element reference through", () => {
    const ref = createRef<HTMLElement>();
    const view = render(
      <WorkspacePanel ref={ref} className="outputs-panel dense" aria-label="Outputs" data-panel="outputs">
        <p>content</p>
      </WorkspacePanel>,
    );
    const section = view.container.firstElementChild as HTMLElement;
    expect(section.tagName).toBe("SECTION");
    expect(section.className).toBe("workspace-panel outputs-panel dense");
    expect(section.getAttribute("aria-label")).toBe("Outputs");
    expect(section.dataset.panel).toBe("outputs");
    expect(ref.current).toBe(section);

    view.rerender(<WorkspacePanel />);
    expect((view.container.firstElementChild as HTMLElement).className).toBe("workspace-panel");
  });
});
