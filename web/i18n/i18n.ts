// Set-up of the interface strings. `initI18n` must run before the first
// render, so that the first screen is already in the stored language.

import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { resources, SETTINGS_NAMESPACE } from "./resources";
import type { TextOptions, TranslatableKey } from "./textKeys";

/**
 * The browser-storage key of the interface preferences record. The settings
 * store writes the record; the language is read from it here, before the
 * store exists.
 */
export const SETTINGS_STORAGE_KEY = "zuvi-studio-settings";

export const supportedLanguages = [
  { code: "en", caption: "English" },
  { code: "zh-Hant", caption: "繁體中文" },
] as const;

export type Language = (typeof supportedLanguages)[number]["code"];

export const FALLBACK_LANGUAGE: Language = "en";

export function isSupportedLanguage(value: unknown): value is Language {
  return supportedLanguages.some((language) => language.code === value);
}

/** The language of the stored settings record; English whenever it cannot be read. */
export function readStoredLanguage(): Language {
  if (typeof window === "undefined") {
    return FALLBACK_LANGUAGE;
  }
  try {
    const text = window.localStorage.getItem(SETTINGS_STORAGE_KEY);
    if (text === null) {
      return FALLBACK_LANGUAGE;
    }
    const record: unknown = JSON.parse(text);
    const language =
      typeof record === "object" && record !== null
        ? (record as { state?: { language?: unknown } }).state?.language
        : undefined;
    return isSupportedLanguage(language) ? language : FALLBACK_LANGUAGE;
  } catch {
    return FALLBACK_LANGUAGE;
  }
}

/** The front end's one instance; components reach it through react-i18next. */
export const i18n = i18next.createInstance();
i18n.use(initReactI18next);

/** Initialises the strings once; later calls return the running instance unchanged. */
export function initI18n(language: Language = readStoredLanguage()): typeof i18n {
  if (i18n.isInitialized) {
    return i18n;
  }
  void i18n.init({
    resources,
    lng: language,
    fallbackLng: FALLBACK_LANGUAGE,
    supportedLngs: supportedLanguages.map((entry) => entry.code),
    ns: [SETTINGS_NAMESPACE],
    defaultNS: SETTINGS_NAMESPACE,
    // Keys are dotted paths in one namespace; a colon in a key is just a colon.
    nsSeparator: false,
    keySeparator: ".",
    pluralSeparator: "_",
    // Texts are always rendered as text, never as HTML, so nothing is escaped.
    interpolation: { escapeValue: false },
    initAsync: false,
    react: { useSuspense: false, bindI18n: "languageChanged" },
  });
  return i18n;
}

/** Translation for code outside components, in the current language. */
export function translate(key: TranslatableKey, options?: TextOptions): string {
  return i18n.t(key, { ...options, ns: SETTINGS_NAMESPACE });
}
