import { afterEach, vi } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { uninstallHostMock } from "./hostMock";
import { FALLBACK_LANGUAGE, i18n, initI18n } from "../i18n/i18n";
import { refuseOutsideHosts } from "./noOutsideHosts";

refuseOutsideHosts();

// Components find their strings as in the app: English, no stored settings yet.
initI18n("en");

// The waits of findBy… and waitFor end a test that never reaches its state; on
// a loaded builder a dialog's first draw alone can take longer than their
// one-second default.
configure({ asyncUtilTimeout: 15_000 });
// vi.waitFor keeps its own one-second default, which configure() does not reach.
const waitForWithDefault = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitForWithDefault(
    callback,
    typeof options === "number" ? options : { timeout: 15_000, ...options },
  )) as typeof vi.waitFor;

// jsdom has no object URLs; previews and browser downloads need them.
if (typeof URL.createObjectURL !== "function") {
  let nextObjectUrl = 1;
  URL.createObjectURL = () => {
    const url = `blob:test/${nextObjectUrl}`;
    nextObjectUrl += 1;
    return url;
  };
}
if (typeof URL.revokeObjectURL !== "function") {
  URL.revokeObjectURL = () => undefined;
}

afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  // Only after the unmount: a test that switched languages leaves nothing to redraw.
  if (i18n.language !== FALLBACK_LANGUAGE) await i18n.changeLanguage(FALLBACK_LANGUAGE);
  // Some suites (the fake cloud's) run without a DOM.
  if (typeof window !== "undefined") {
    uninstallHostMock();
    window.localStorage.clear();
  }
});
