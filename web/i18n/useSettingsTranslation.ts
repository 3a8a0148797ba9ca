import { useTranslation } from "react-i18next";
import { SETTINGS_NAMESPACE } from "./resources";

/** The translate function of the one namespace, redrawn when the language changes. */
export function useSettingsTranslation(): ReturnType<typeof useTranslation<typeof SETTINGS_NAMESPACE>> {
  return useTranslation(SETTINGS_NAMESPACE);
}
