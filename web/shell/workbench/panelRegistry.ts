// Which component fills each panel. The subsystems that own the panels
// register their views here; until one does, its panel shows a placeholder.

import type { ComponentType } from "react";

import { preloadable, type PreloadableComponent } from "../app/preloadable";
import type { PanelId } from "./panels";

const components = new Map<PanelId, ComponentType>();
const listeners = new Set<() => void>();
let version = 0;

function changed(): void {
  version += 1;
  for (const listener of [...listeners]) listener();
}

/** Plugs a panel's view in; answers the function that takes it out again. */
export function registerWorkbenchPanel(panel: PanelId, component: ComponentType): () => void {
  components.set(panel, component);
  changed();
  return () => {
    if (components.get(panel) !== component) return;
    components.delete(panel);
    changed();
  };
}

export function registeredPanel(panel: PanelId): ComponentType | undefined {
  return components.get(panel);
}

export function subscribePanelRegistry(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function panelRegistryVersion(): number {
  return version;
}

/**
 * A panel view whose module is fetched with `import()`: it stays out of the
 * first chunk, and `preloadWorkbenchPanels` fetches it before the studio
 * shows, so that the panel then draws at once.
 */
export function lazyPanel(load: () => Promise<ComponentType>): PreloadableComponent<object> {
  return preloadable<object>(load);
}

function preloadOf(component: ComponentType): (() => Promise<unknown>) | undefined {
  const { preload } = component as { preload?: unknown };
  return typeof preload === "function" ? (preload as () => Promise<unknown>) : undefined;
}

/** Fetches every registered view that loads on demand; settles when all are in or failed. */
export function preloadWorkbenchPanels(): Promise<unknown> {
  return Promise.allSettled([...components.values()].map((component) => preloadOf(component)?.()));
}
