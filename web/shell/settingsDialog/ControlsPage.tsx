// Controls settings: one row per rebindable command with its current key.

import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { useSettingsStore } from "../settings/settingsStore";
import { formatShortcut, shortcutDefinitions } from "../shortcuts/shortcuts";
import { SettingsSection } from "./SettingsControls";
import type { ShortcutRecorder } from "./useShortcutRecorder";

export interface ControlsPageProps {
  recorder: ShortcutRecorder;
}

export function ControlsPage({ recorder }: ControlsPageProps) {
  const { t } = useSettingsTranslation();
  const shortcuts = useSettingsStore((state) => state.shortcuts);
  const { recordingId, message, toggleRecording } = recorder;
  return (
    <div className="settings-form-page">
      <SettingsSection title={t("controls.keyboardShortcuts")} description={t("controls.customBindings")}>
        <div className="settings-shortcut-list">
          {shortcutDefinitions.map((definition) => {
            const recording = recordingId === definition.id;
            return (
              <div
                key={definition.id}
                className={recording ? "settings-shortcut-row recording" : "settings-shortcut-row"}
                data-shortcut-id={definition.id}
              >
                <span className="settings-shortcut-label">{t(definition.labelKey)}</span>
                <kbd className="settings-shortcut-key">
                  {recording ? t("controls.pressShortcut") : formatShortcut(shortcuts[definition.id])}
                </kbd>
                <button type="button" className="settings-shortcut-edit" onClick={() => toggleRecording(definition.id)}>
                  {recording ? t("actions.cancel") : t("actions.edit")}
                </button>
              </div>
            );
          })}
        </div>
        {message !== null && (
          <p className="settings-shortcut-error" role="alert">
            {t("controls.duplicateShortcut", { shortcut: message.shortcut, command: t(message.commandLabelKey) })}
          </p>
        )}
      </SettingsSection>
    </div>
  );
}
