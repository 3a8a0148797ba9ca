// Set-up of the interface strings. The first render waits for `initI18n`,
// so that the first screen is already in the stored language.

import i18next, { type BackendModule } from "i18next";
import { initReactI18next } from "react-i18next";
import { languageLoaders, resources, SETTINGS_NAMESPACE } from "./resources";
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

/**
 * Fetches a language's table the first time the library needs it: at start
 * in a stored language other than English, on a switch, or on `loadLanguages`.
 * A language without a table of its own answers an empty one, so that the
 * library falls back to English instead of retrying.
 */
const lazyLanguages: BackendModule = {
  type: "backend",
  init: () => undefined,
  read: (language, _namespace, callback) => {
    const load = languageLoaders[language];
    if (load === undefined) {
      callback(null, {});
      return;
    }
    load().then(
      (table) => callback(null, table),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
    );
  },
};

/** The front end's one instance; components reach it through react-i18next. */
export const i18n = i18next.createInstance();
i18n.use(initReactI18next).use(lazyLanguages);

let initialized: Promise<void> | undefined;

/**
 * Initialises the strings once and settles when the language's table is in;
 * later calls answer the first call's promise. English, the fallback, is
 * there at once, so the first render waits only for another stored language.
 */
export function initI18n(language: Language = readStoredLanguage()): Promise<void> {
  initialized ??= i18n
    .init({
      resources,
      // English comes bundled; the backend brings the others.
      partialBundledLanguages: true,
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
    })
    .then(() => undefined);
  return initialized;
}

/** Fetches the tables of the languages not in use, so that a switch shows no wait. */
export function preloadOtherLanguages(): Promise<void> {
  const others = supportedLanguages.map((entry) => entry.code).filter((code) => code !== i18n.language);
  return i18n.loadLanguages(others).then(() => undefined);
}

/** Translation for code outside components, in the current language. */
export function translate(key: TranslatableKey, options?: TextOptions): string {
  return i18n.t(key, { ...options, ns: SETTINGS_NAMESPACE });
}
