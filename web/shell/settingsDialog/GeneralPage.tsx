// General settings: interface language, generation defaults, update channel
// and which models the node library offers.

import type { MouseEvent } from "react";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import {
  aspectRatios,
  resolutions,
  useSettingsStore,
  type AspectRatio,
  type Resolution,
  type UpdateChannel,
} from "../settings/settingsStore";
import { SettingsSection, SettingsSelect, SettingsToggle, type SettingsOption } from "./SettingsControls";
import { openUsagePolicy, usagePolicyUrl } from "./usagePolicy";

// Resolutions and aspect ratios read the same in every language.
const resolutionOptions: readonly SettingsOption[] = resolutions.map((value) => ({
  value,
  caption: value === "4k" ? "4K" : value,
}));
const aspectRatioOptions: readonly SettingsOption[] = aspectRatios.map((value) => ({ value, caption: value }));

function updateChannelOf(value: string): UpdateChannel {
  return value === "internal" || value === "beta" ? value : "public";
}

export function GeneralPage() {
  const { t } = useSettingsTranslation();
  const language = useSettingsStore((state) => state.language);
  const defaultResolution = useSettingsStore((state) => state.defaultResolution);
  const defaultAspectRatio = useSettingsStore((state) => state.defaultAspectRatio);
  const updateChannel = useSettingsStore((state) => state.updateChannel);
  const enableNsfwNodes = useSettingsStore((state) => state.enableNsfwNodes);
  const enableThirdPartyModels = useSettingsStore((state) => state.enableThirdPartyModels);
  const setLanguage = useSettingsStore((state) => state.setLanguage);
  const setDefaultResolution = useSettingsStore((state) => state.setDefaultResolution);
  const setDefaultAspectRatio = useSettingsStore((state) => state.setDefaultAspectRatio);
  const setUpdateChannel = useSettingsStore((state) => state.setUpdateChannel);
  const setEnableNsfwNodes = useSettingsStore((state) => state.setEnableNsfwNodes);
  const setEnableThirdPartyModels = useSettingsStore((state) => state.setEnableThirdPartyModels);

  const languageOptions: SettingsOption[] = [
    { value: "en", caption: t("languageNames.en") },
    { value: "zh-Hant", caption: t("languageNames.zhHant") },
  ];
  const channelOptions: SettingsOption[] = [
    { value: "public", caption: t("general.updateChannels.public") },
    { value: "internal", caption: t("general.updateChannels.internal") },
    { value: "beta", caption: t("general.updateChannels.beta") },
  ];

  const onPolicyClick = (event: MouseEvent<HTMLAnchorElement>) => {
    // The page never navigates away: the guidelines open in the system browser.
    event.preventDefault();
    void openUsagePolicy();
  };

  return (
    <div className="settings-form-page">
      <SettingsSection title={t("general.globalDefaults")} description={t("general.usedWhenNoOverride")}>
        <div className="settings-field-grid">
          <SettingsSelect caption={t("general.language")} value={language} options={languageOptions} onChange={setLanguage} />
          <SettingsSelect
            caption={t("general.defaultResolution")}
            value={defaultResolution}
            options={resolutionOptions}
            onChange={(value) => setDefaultResolution(value as Resolution)}
          />
          <SettingsSelect
            caption={t("general.defaultAspectRatio")}
            value={defaultAspectRatio}
            options={aspectRatioOptions}
            onChange={(value) => setDefaultAspectRatio(value as AspectRatio)}
          />
          <SettingsSelect
            caption={t("general.updateChannel")}
            value={updateChannel}
            options={channelOptions}
            onChange={(value) => setUpdateChannel(updateChannelOf(value))}
          />
        </div>
      </SettingsSection>
      <SettingsSection title={t("general.modelAccess")} description={t("general.modelAvailability")}>
        <div className="settings-toggle-list">
          <SettingsToggle caption={t("general.enableNsfwNodes")} checked={enableNsfwNodes} onChange={setEnableNsfwNodes} />
          <p className="settings-policy-note">
            {t("general.nsfwArtAudience")}{" "}
            <a className="settings-policy-link" href={usagePolicyUrl()} onClick={onPolicyClick}>
              {t("general.nsfwArtRules")}
            </a>
          </p>
          <SettingsToggle
            caption={t("general.enableThirdPartyModels")}
            checked={enableThirdPartyModels}
            onChange={setEnableThirdPartyModels}
          />
        </div>
      </SettingsSection>
    </div>
  );
}
