// The shown canvas's viewport for tools that must place it exactly (the
// end-to-end tests and the canvas benchmarks): they cannot reach a zoom such
// as 0.6 through wheel steps or the zoom buttons.

export interface CanvasViewport {
  x: number;
  y: number;
  zoom: number;
}

interface ViewportControl {
  getViewport(): CanvasViewport;
  setViewport(viewport: CanvasViewport): unknown;
}

let shown: ViewportControl | null = null;

/** Called by the canvas once its renderer is ready; the returned function lets go of it. */
export function attachCanvasViewport(control: ViewportControl): () => void {
  shown = control;
  return () => {
    if (shown === control) shown = null;
  };
}

export function canvasViewport(): CanvasViewport | null {
  return shown?.getViewport() ?? null;
}

export async function setCanvasViewport(viewport: CanvasViewport): Promise<CanvasViewport> {
  if (shown === null) throw new Error("No canvas is shown");
  await shown.setViewport(viewport);
  return shown.getViewport();
}
