// Which component fills each panel. The subsystems that own the panels
// register their views here; until one does, its panel shows a placeholder.

import type { ComponentType } from "react";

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
