import { useEffect } from "react";
import { FALLBACK_LANGUAGE, i18n, isSupportedLanguage } from "../../i18n";
import { useSettingsStore } from "./settingsStore";

/** Keeps the interface language equal to the `language` setting. Renders nothing. */
export function LanguageSync(): null {
  const language = useSettingsStore((state) => state.language);
  useEffect(() => {
    const wanted = isSupportedLanguage(language) ? language : FALLBACK_LANGUAGE;
    if (i18n.language !== wanted) {
      void i18n.changeLanguage(wanted);
    }
  }, [language]);
  return null;
}
