import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { LoadingScreen } from "./LoadingScreen";

const PAGE = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../index.html");

/** Each element's tag and classes, nested as in the tree; texts and image sources left out. */
function shapeOf(element: Element): unknown {
  return [element.tagName.toLowerCase(), [...element.classList].sort().join(" "), [...element.children].map(shapeOf)];
}

describe("the page's boot frame", () => {
  // The window's first frame shows the page's own markup: should it drift from
  // the screen the first render draws, the window would visibly jump.
  it("has the boot screen's structure, brand and skin, with room for its texts", () => {
    const page = new DOMParser().parseFromString(readFileSync(PAGE, "utf8"), "text/html");
    const frame = page.querySelector("#root > main");
    const { container } = render(<LoadingScreen label="Starting workspace" detail="Checking session..." />);
    const screen = container.querySelector("main");
    expect(frame).not.toBeNull();
    expect(shapeOf(frame as Element)).toEqual(shapeOf(screen as Element));
    expect(frame?.querySelector(".loading-brand-name")?.textContent).toBe(screen?.querySelector(".loading-brand-name")?.textContent);
    expect([frame?.querySelector(".loading-brand-label")?.textContent, frame?.querySelector(".loading-detail")?.textContent]).toEqual(["\u00a0", "\u00a0"]);
    expect(frame?.querySelector("svg path")?.getAttribute("d")).toBe(screen?.querySelector("svg path")?.getAttribute("d"));
  });
});
