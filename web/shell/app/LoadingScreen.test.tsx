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

  // The window shows the frame before the style sheet is in: its inline
  // colours must be the ones each skin's tokens give, or the frame changes
  // colour as the sheet arrives.
  it.each(["studio-dark", "neutral-graphite", "neutral-light"])("draws the %s frame in that skin's colours before the style sheet", (skin) => {
    const page = readFileSync(PAGE, "utf8");
    const theme = readFileSync(THEME, "utf8");
    const tokens = skinTokens(theme, skin);
    const inline = (selector: string) => {
      const rule = new RegExp(`:where\\(#root > \\.theme-${skin}${selector}\\) \\{([^}]*)\\}`).exec(page);
      expect(rule, `an inline rule for ${skin}${selector}`).not.toBeNull();
      return Object.fromEntries(
        (rule?.[1] ?? "").split(";").filter((each) => each.trim() !== "").map((each) => {
          const [name, value] = each.split(":").map((part) => part.trim());
          return [name, longHex(value ?? "")];
        }),
      );
    };
    expect(inline("")).toEqual({ "background-color": tokens["--bg"], color: tokens["--text"] });
    expect(inline(" \\.loading-stage")).toEqual({ "background-color": tokens["--panel"], "border-color": tokens["--line"] });
  });
});

const THEME = path.join(path.dirname(fileURLToPath(import.meta.url)), "../theme/theme.css");

/** "#999" as "#999999", lower case. */
function longHex(value: string): string {
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(value);
  return (short ? `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}` : value).toLowerCase();
}

/** The core tokens a skin declares: the document root's for the base skin, else the skin's own block. */
function skinTokens(theme: string, skin: string): Record<string, string> {
  const opening = skin === "studio-dark" ? /^:root \{/m : new RegExp(`^\\.theme-${skin},\\nbody:has`, "m");
  const start = theme.search(opening);
  expect(start, `the ${skin} block of the theme`).toBeGreaterThanOrEqual(0);
  const block = theme.slice(start, theme.indexOf("}", start));
  const tokens: Record<string, string> = {};
  for (const [, name, value] of block.matchAll(/(--[a-z0-9-]+):\s*(#[0-9a-f]+);/gi)) tokens[name as string] = longHex(value as string);
  return tokens;
}
