// Appearance settings: the skin and the display switches of the canvas, the
// node library and the outputs gallery.

import type { TextKey } from "../../i18n";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { useSettingsStore, type AppearanceToggle, type StudioSkin } from "../settings/settingsStore";
import { SettingsSection, SettingsToggle } from "./SettingsControls";

const skins: readonly { id: StudioSkin; labelKey: TextKey }[] = [
  { id: "studio-dark", labelKey: "appearance.studioDark" },
  { id: "neutral-graphite", labelKey: "appearance.graphite" },
  { id: "neutral-light", labelKey: "appearance.neutralLight" },
];

const canvasToggles: readonly { field: AppearanceToggle; labelKey: TextKey }[] = [
  { field: "showGrid", labelKey: "appearance.showGrid" },
  { field: "snapToGrid", labelKey: "appearance.snapToGrid" },
  { field: "showMediaPreviewsAtLowZoom", labelKey: "appearance.showMediaPreviewsAtLowZoom" },
  { field: "compactPanels", labelKey: "appearance.compactPanels" },
  { field: "timelineWaveforms", labelKey: "appearance.timelineWaveforms" },
];

function AppearanceToggleField({ field, labelKey }: { field: AppearanceToggle; labelKey: TextKey }) {
  const { t } = useSettingsTranslation();
  const checked = useSettingsStore((state) => state[field]);
  const setAppearanceToggle = useSettingsStore((state) => state.setAppearanceToggle);
  return <SettingsToggle caption={t(labelKey)} checked={checked} onChange={(value) => setAppearanceToggle(field, value)} />;
}

function SkinPicker() {
  const { t } = useSettingsTranslation();
  const skin = useSettingsStore((state) => state.skin);
  const setSkin = useSettingsStore((state) => state.setSkin);
  return (
    <div className="settings-skin-grid">
      {skins.map(({ id, labelKey }) => (
        <button
          key={id}
          type="button"
          className={skin === id ? "settings-skin-button active" : "settings-skin-button"}
          aria-pressed={skin === id}
          onClick={() => setSkin(id)}
        >
          <span className="settings-skin-swatch" data-skin={id} aria-hidden="true" />
          <span className="settings-skin-name">{t(labelKey)}</span>
        </button>
      ))}
    </div>
  );
}

export function AppearancePage() {
  const { t } = useSettingsTranslation();
  return (
    <div className="settings-form-page">
      <SettingsSection title={t("appearance.skinTitle")} description={t("appearance.skinDescription")}>
        <SkinPicker />
      </SettingsSection>
      <SettingsSection title={t("appearance.canvasTitle")} description={t("appearance.canvasDescription")}>
        <div className="settings-toggle-list">
          {canvasToggles.map((toggle) => (
            <AppearanceToggleField key={toggle.field} {...toggle} />
          ))}
        </div>
      </SettingsSection>
      {/* The node library and outputs groups come with their panels; until
          they are in the tables (and in the key type), the workbench's panel
          names stand in. */}
      <SettingsSection title={t("nodeLibrary.title")}>
        <div className="settings-toggle-list">
          <AppearanceToggleField field="nodeLibraryTiles" labelKey="appearance.nodeLibraryTiles" />
        </div>
      </SettingsSection>
      <SettingsSection title={t("outputs.title" as TextKey, { defaultValue: t("workspace.panels.outputs") })}>
        <div className="settings-toggle-list">
          <AppearanceToggleField field="fitOutputThumbnails" labelKey="appearance.fitOutputThumbnails" />
        </div>
      </SettingsSection>
    </div>
  );
}
