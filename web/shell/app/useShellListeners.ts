// What the shell listens to on every screen, and the parts it fetches once
// the first frame is up.

import { useEffect } from "react";

import { preloadOtherLanguages } from "../../i18n/i18n";
import { preloadWorkbenchPanels } from "../workbench/panelRegistry";
import { setStatusLine } from "./statusLineStore";
import type { StudioServices } from "./studioServices";
import { SETTINGS_OPEN_EVENT, STATUS_MESSAGE_EVENT, statusMessageOf } from "./windowEvents";

export function useShellListeners(frame: StudioServices["frame"], openSettings: () => void): void {
  useEffect(() => {
    // The webview's own menu offers nothing here; text fields bring their own.
    const suppress = (event: MouseEvent) => event.preventDefault();
    document.addEventListener("contextmenu", suppress);
    return () => document.removeEventListener("contextmenu", suppress);
  }, []);

  useEffect(() => {
    const onStatus = (event: Event) => {
      const message = statusMessageOf(event);
      if (message !== null) setStatusLine(message);
    };
    window.addEventListener(STATUS_MESSAGE_EVENT, onStatus);
    window.addEventListener(SETTINGS_OPEN_EVENT, openSettings);
    return () => {
      window.removeEventListener(STATUS_MESSAGE_EVENT, onStatus);
      window.removeEventListener(SETTINGS_OPEN_EVENT, openSettings);
    };
  }, [openSettings]);

  // The studio's own parts, the panels' views and the other language, fetched
  // once the first frame is up, so that they neither delay it nor keep the
  // studio (or a language switch) waiting later.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const animationFrame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        for (const preload of [frame.preload, preloadWorkbenchPanels, preloadOtherLanguages]) {
          void preload().catch(() => undefined);
        }
      }, 0);
    });
    return () => {
      cancelAnimationFrame(animationFrame);
      clearTimeout(timer);
    };
  }, [frame]);
}
