import { act, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { i18n, useSettingsTranslation } from "../../i18n";
import { LanguageSync } from "./LanguageSync";
import { useSettingsStore } from "./settingsStore";

afterEach(async () => {
  await act(async () => {
    useSettingsStore.getState().setLanguage("en");
    await i18n.changeLanguage("en");
  });
});

describe("LanguageSync", () => {
  it("follows the language setting and shows English for an unknown one", async () => {
    function Title() {
      const { t } = useSettingsTranslation();
      return <h1>{t("tabs.general")}</h1>;
    }
    render(
      <>
        <LanguageSync />
        <Title />
      </>,
    );
    expect(screen.getByRole("heading").textContent).toBe("General");
    await act(async () => {
      useSettingsStore.getState().setLanguage("zh-Hant");
    });
    // The language's table is fetched on its first use.
    await waitFor(() => expect(screen.getByRole("heading").textContent).toBe("通用"));
    await act(async () => {
      useSettingsStore.getState().setLanguage("fr");
    });
    expect(screen.getByRole("heading").textContent).toBe("General");
    expect(document.documentElement.lang).not.toBe("zh-Hant");
  });
});
