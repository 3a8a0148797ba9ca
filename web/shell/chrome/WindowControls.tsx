import { useEffect, useState } from "react";

import "../theme/theme.css";
import "./chrome.css";
import { closeWindow, isDesktopApp, isWindowMaximized, minimizeWindow, onWindowResized, toggleMaximizeWindow } from "../../bridge";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { useSettingsStore } from "../settings/settingsStore";

export const MINIMIZE_GLYPH = "M0 5.5h10";
export const MAXIMIZE_GLYPH = "M0.5 0.5h9v9h-9z";
export const RESTORE_GLYPH = "M2.5 2.5v-2h7v7h-2M0.5 2.5h7v7h-7z";
export const CLOSE_GLYPH = "M0.5 0.5l9 9M9.5 0.5l-9 9";

const ignore = () => undefined;

function Glyph({ path, crisp }: { path: string; crisp: boolean }) {
  return (
    <svg
      className="window-control-glyph"
      width="10"
      height="10"
      viewBox="0 0 10 10"
      aria-hidden="true"
      shapeRendering={crisp ? "crispEdges" : "geometricPrecision"}
    >
      <path d={path} fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

/** Follows the window: asks on mount and again after every resize. */
function useWindowMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!isDesktopApp()) return undefined;
    let mounted = true;
    let unlisten: (() => void) | undefined;
    const refresh = () => {
      isWindowMaximized().then((value) => {
        if (mounted) setMaximized(value);
      }, ignore);
    };
    refresh();
    onWindowResized(refresh).then((stop) => {
      if (mounted) unlisten = stop;
      else stop();
    }, ignore);
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, []);
  return maximized;
}

/** Minimise, maximise or restore, and close, for the window without a system title bar. */
export function WindowControls() {
  const { t } = useSettingsTranslation();
  const skin = useSettingsStore((state) => state.skin);
  const maximized = useWindowMaximized();
  if (!isDesktopApp()) return null;

  const minimize = t("toolbar.window.minimize");
  const middle = t(maximized ? "toolbar.window.restore" : "toolbar.window.maximize");
  const close = t("toolbar.window.close");

  return (
    <div className={`window-controls theme-${skin}`} data-zuvi-drag-region="false">
      <button
        type="button"
        className="window-control window-minimize"
        aria-label={minimize}
        title={minimize}
        onClick={() => void minimizeWindow().catch(ignore)}
      >
        <Glyph path={MINIMIZE_GLYPH} crisp />
      </button>
      <button
        type="button"
        className="window-control window-maximize"
        aria-label={middle}
        title={middle}
        onClick={() => void toggleMaximizeWindow().catch(ignore)}
      >
        <Glyph path={maximized ? RESTORE_GLYPH : MAXIMIZE_GLYPH} crisp />
      </button>
      <button
        type="button"
        className="window-control window-close"
        aria-label={close}
        title={close}
        onClick={() => void closeWindow().catch(ignore)}
      >
        <Glyph path={CLOSE_GLYPH} crisp={false} />
      </button>
    </div>
  );
}
