import { createContext, useContext, type DragEvent as ReactDragEvent, type ReactNode } from "react";

/**
 * What the workbench lends a panel whose group hides its tab strip (a lone
 * Timeline): a tooltip for its own drag handle, the group's panel-menu
 * button, and a way to start moving its tab from that handle. Every other
 * panel gets an empty object.
 */
export interface PanelChrome {
  dragHint?: string;
  menu?: ReactNode;
  onDragStart?: (event: DragEvent | ReactDragEvent) => void;
}

export const EMPTY_PANEL_CHROME: PanelChrome = Object.freeze({});

export const PanelChromeContext = createContext<PanelChrome>(EMPTY_PANEL_CHROME);

export function usePanelChrome(): PanelChrome {
  return useContext(PanelChromeContext);
}
