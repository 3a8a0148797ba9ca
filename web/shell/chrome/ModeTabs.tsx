import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { WORKBENCH_MODES, type WorkbenchMode } from "../workbench";

export interface ModeTabsProps {
  mode: WorkbenchMode;
  /** A custom layout in use leaves no mode tab marked. */
  customLayoutInUse: boolean;
  onChooseMode: (mode: WorkbenchMode) => void;
}

export function ModeTabs({ mode, customLayoutInUse, onChooseMode }: ModeTabsProps) {
  const { t } = useSettingsTranslation();
  return (
    <nav className="mode-tabs" aria-label={t("toolbar.aria.modes")}>
      {WORKBENCH_MODES.map((entry) => {
        const active = entry === mode && !customLayoutInUse;
        return (
          <button
            key={entry}
            type="button"
            className={active ? "mode-tab active" : "mode-tab"}
            aria-pressed={active}
            title={t(`workspace.modes.${entry}.description`)}
            onClick={() => onChooseMode(entry)}
          >
            {t(`workspace.modes.${entry}.label`)}
          </button>
        );
      })}
    </nav>
  );
}
