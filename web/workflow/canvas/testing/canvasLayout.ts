// The canvas in jsdom, which lays nothing out: the canvas is given a size and
// a presence on screen, and a node reports its size once, as a browser does
// when it is first drawn.

import { render, waitFor, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { expect } from "vitest";

export const CANVAS_VIEW = { width: 800, height: 600 };

class OnceResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element): void {
    queueMicrotask(() => this.callback([{ target } as ResizeObserverEntry], this as unknown as ResizeObserver));
  }
  unobserve(): void {}
  disconnect(): void {}
}

// The canvas reads its zoom back from the viewport's transform when it measures nodes.
class ScaleOnlyMatrix {
  readonly m22: number;
  constructor(transform = "") {
    this.m22 = Number(/scale\(([^)]+)\)/.exec(transform)?.[1] ?? 1);
  }
}

let installed = false;

/** Gives nodes 268 × 300 and the canvas the view's size; once per test file. */
export function installCanvasLayout(): void {
  if (installed) return;
  installed = true;
  globalThis.ResizeObserver = OnceResizeObserver as unknown as typeof ResizeObserver;
  (window as unknown as { DOMMatrixReadOnly: unknown }).DOMMatrixReadOnly ??= ScaleOnlyMatrix;
  for (const [side, nodeSize, viewSize] of [
    ["offsetWidth", 268, CANVAS_VIEW.width],
    ["offsetHeight", 300, CANVAS_VIEW.height],
  ] as const) {
    const inherited = Object.getOwnPropertyDescriptor(HTMLElement.prototype, side);
    Object.defineProperty(HTMLElement.prototype, side, {
      configurable: true,
      get(this: HTMLElement) {
        if (this.classList.contains("react-flow__node")) return nodeSize;
        if (this.classList.contains("react-flow")) return viewSize;
        return inherited?.get?.call(this) ?? 0;
      },
    });
  }
}

export interface RenderedCanvas extends RenderResult {
  shell: HTMLElement;
  pane: HTMLElement;
}

/** Renders a tree holding the workflow panel and waits until its canvas is ready. */
export async function renderCanvasIn(tree: ReactElement): Promise<RenderedCanvas> {
  installCanvasLayout();
  const view = render(tree);
  const shell = view.container.querySelector<HTMLElement>(".canvas-shell") as HTMLElement;
  shell.getClientRects = () => [new DOMRect(0, 0, CANVAS_VIEW.width, CANVAS_VIEW.height)] as unknown as DOMRectList;
  shell.getBoundingClientRect = () => new DOMRect(0, 0, CANVAS_VIEW.width, CANVAS_VIEW.height);
  await waitFor(() => expect(shell.dataset.canvasReady).toBe("true"));
  const pane = shell.querySelector(".react-flow__pane") as HTMLElement;
  return { ...view, shell, pane };
}
