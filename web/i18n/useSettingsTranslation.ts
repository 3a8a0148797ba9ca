import { useTranslation } from "react-i18next";
import { SETTINGS_NAMESPACE } from "./resources";
import type { Translate } from "./textKeys";

/** The translate function of the one namespace, redrawn when the language changes. */
export function useSettingsTranslation(): { t: Translate; i18n: ReturnType<typeof useTranslation>["i18n"] } {
  const { t, i18n } = useTranslation(SETTINGS_NAMESPACE);
  // The library's lookup takes any text; ours takes only the table's keys.
  return { t: t as Translate, i18n };
}
