export {
  FALLBACK_LANGUAGE,
  i18n,
  initI18n,
  isSupportedLanguage,
  readStoredLanguage,
  supportedLanguages,
  translate,
  type Language,
} from "./i18n";
export { SETTINGS_NAMESPACE, englishTable, traditionalChineseTable } from "./resources";
export { catalogueKeySegment, catalogueKeys } from "./catalogueKeys";
export { LanguageSync } from "./LanguageSync";
export type { Mirror, MirrorWithExtras, TextTree } from "./types";
export { useSettingsTranslation } from "./useSettingsTranslation";
