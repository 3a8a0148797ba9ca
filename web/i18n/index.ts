export {
  FALLBACK_LANGUAGE,
  SETTINGS_STORAGE_KEY,
  i18n,
  initI18n,
  preloadOtherLanguages,
  isSupportedLanguage,
  readStoredLanguage,
  supportedLanguages,
  translate,
  type Language,
} from "./i18n";
export { SETTINGS_NAMESPACE, englishTable } from "./resources";
export { catalogueKeySegment, catalogueKeys } from "./catalogueKeys";
export type { CatalogueTextKey, TextKey, TextKeyOf, TextOptions, TranslatableKey, Translate } from "./textKeys";
export type { Mirror, MirrorWithExtras, TextTree } from "./types";
export { useSettingsTranslation } from "./useSettingsTranslation";
