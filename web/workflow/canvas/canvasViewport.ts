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

interface Attached {
  control: ViewportControl;
  element: HTMLElement | null;
}

// Every workflow tab keeps its canvas mounted; only the one on screen is meant.
const attached: Attached[] = [];

/** Called by a canvas once its renderer is ready; the returned function lets go of it. */
export function attachCanvasViewport(control: ViewportControl, element: HTMLElement | null): () => void {
  const entry = { control, element };
  attached.push(entry);
  return () => {
    const index = attached.indexOf(entry);
    if (index >= 0) attached.splice(index, 1);
  };
}

function shownControl(): ViewportControl | null {
  const onScreen = attached.filter(({ element }) => element !== null && element.offsetParent !== null);
  return (onScreen.at(-1) ?? attached.at(-1))?.control ?? null;
}

export function canvasViewport(): CanvasViewport | null {
  return shownControl()?.getViewport() ?? null;
}

export async function setCanvasViewport(viewport: CanvasViewport): Promise<CanvasViewport> {
  const control = shownControl();
  if (control === null) throw new Error("No canvas is shown");
  await control.setViewport(viewport);
  return control.getViewport();
}
