import { afterEach, vi } from "vitest";
import { cleanup } from "@testing-library/react";
import { uninstallHostMock } from "./hostMock";
import { initI18n } from "../i18n/i18n";

// Components find their strings as in the app: English, no stored settings yet.
initI18n("en");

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

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  // Some suites (the fake cloud's) run without a DOM.
  if (typeof window !== "undefined") {
    uninstallHostMock();
    window.localStorage.clear();
  }
});
