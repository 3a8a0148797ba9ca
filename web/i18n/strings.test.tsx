import { act, render, screen } from "@testing-library/react";
import { useTranslation } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useSettingsStore } from "../shell/settings/settingsStore";
import {
  catalogueKeySegment,
  catalogueKeys,
  englishTable,
  i18n,
  LanguageSync,
  readStoredLanguage,
  SETTINGS_NAMESPACE,
  traditionalChineseTable,
  translate,
  type TextTree,
  useSettingsTranslation,
} from "./index";

function flatten(tree: TextTree, prefix = ""): Map<string, string> {
  const texts = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string") {
      texts.set(path, value);
    } else {
      for (const [inner, text] of flatten(value, path)) {
        texts.set(inner, text);
      }
    }
  }
  return texts;
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([\w.]+)\s*\}\}/g)].map((match) => match[1] ?? "").sort();
}

const english = flatten(englishTable);
const chinese = flatten(traditionalChineseTable);

// The keys of the studio-shell groups, relative to their group.
const shellGroupKeys: Record<string, string> = {
  actions: "close edit cancel recharge",
  account:
    "balance credits logout profile settings aria.currentUser aria.menu aria.profile status.rechargeRequested status.settingsOpened update.available update.check update.checking update.downloading update.install update.installing update.unsupported update.upToDate",
  appStatus:
    "auth.signInFailed auth.signedOut auth.signingIn generation.serviceRecovered update.available update.checking update.downloading update.failed update.installing update.unsupported update.upToDate " +
    "layout.builtinLoaded layout.customLoaded layout.customSaved layout.customUpdated layout.exportCancelled layout.exportFailed layout.exported layout.importCancelled layout.importFailed layout.imported layout.loadFailed layout.profileNotFound layout.saveCancelled layout.saveFailed layout.selectingFile " +
    "workflow.alreadyOpen workflow.closedActive workflow.desktopRequired workflow.exportCancelled workflow.exportFailed workflow.exported workflow.importCancelled workflow.importFailed workflow.importedInNewTab workflow.lastReplaced workflow.loadFailed workflow.loadingProjectWorkflow workflow.newTabOpened workflow.openingList workflow.openedInNewTab workflow.sessionRestored workflow.sessionSaveFailed workflow.running workflow.runningNode workflow.saveCancelled workflow.saveFailed workflow.saved workflow.saving workflow.selectingExportLocation workflow.selectingFile workflow.selectingSaveLocation workflow.switched workflow.tabClosed workspace.loaded",
  appearance:
    "canvasDescription canvasTitle compactPanels fitOutputThumbnails nodeLibraryTiles showGrid showMediaPreviewsAtLowZoom skinDescription skinTitle snapToGrid studioDark graphite neutralLight timelineWaveforms",
  auth: "email password passwordPlaceholder productionApi secureAccount signIn signingIn subtitle aria.signIn",
  controls:
    "customBindings duplicateShortcut keyboardShortcuts pressShortcut shortcuts.copyNodes shortcuts.pasteNodes shortcuts.deleteSelection shortcuts.frameSelectedNodes shortcuts.newWorkflow shortcuts.runSelectedNode shortcuts.runWorkflow shortcuts.saveWorkflow shortcuts.togglePromptVisibility shortcuts.zoomToFit",
  general:
    "defaultAspectRatio defaultResolution enableNsfwNodes nsfwArtAudience nsfwArtRules enableThirdPartyModels thirdPartyModelsDisabled globalDefaults language modelAccess modelAvailability updateChannel usedWhenNoOverride updateChannels.beta updateChannels.internal updateChannels.public",
  header: "sectionSettings",
  languageNames: "en zhHant",
  layoutDialog: "customLayout defaultFileName importedLayout layoutName saveAsPrompt",
  loading: "bootDetail bootLabel workspaceDetail workspaceLabel",
  statusBar:
    "none ready tasksRunning tasksRunning_other workers aria.scale aria.status scale.decrease scale.increase scale.title service.available service.busy service.connecting service.offline service.unreachable",
  tabs: "appearance controls general storage user",
  textContextMenu: "copy cut paste selectAll",
  toolbar:
    "aria.commands aria.currentUser aria.modes window.close window.maximize window.minimize window.restore " +
    ["layoutExport", "layoutImport", "layoutReset", "layoutSave", "layoutSaveAs", "workflowExport", "workflowNew", "workflowOpen", "workflowSave"]
      .flatMap((command) => ["hint", "label", "status"].map((leaf) => `commands.${command}.${leaf}`))
      .join(" ") +
    " groups.layout groups.project groups.workflow layoutProfile.saved",
  user:
    "activityDay balance credits dailyGeneration generatedThisPeriod generationActivity heatmapLabel nickname outputCount statsSourceLabel sources.local sources.server stats.audio.detail stats.audio.label stats.images.detail stats.images.label stats.text.detail stats.text.label stats.videos.detail stats.videos.label",
  workflowDocs: "waitForTasks imported untitled",
  workspace:
    "modes.edit.description modes.edit.label modes.hybrid.description modes.hybrid.label modes.node.description modes.node.label " +
    "tabs.addHeading tabs.closePanel tabs.dragPanel tabs.menu tabs.close tabs.closeTabset tabs.hidden tabs.maximize tabs.moveTab tabs.moveTabset tabs.restore " +
    "canvas.controls canvas.fitView canvas.lock canvas.minimap canvas.zoomIn canvas.zoomOut " +
    "panels.inspector panels.logs panels.nodeLibrary panels.outputs panels.preview panels.projects panels.queue panels.timeline panels.versions panels.workflow",
};
const singleTexts = ["dialogLabel", "productName", "sidebarLabel", "tabsLabel"];

afterEach(async () => {
  await act(async () => {
    useSettingsStore.getState().setLanguage("en");
    await i18n.changeLanguage("en");
  });
});

describe("string tables", () => {
  it("hold every English key in Traditional Chinese with the same placeholders", () => {
    const problems: string[] = [];
    for (const [key, text] of english) {
      const translated = chinese.get(key);
      if (translated === undefined) {
        problems.push(`missing in zh-Hant: ${key}`);
      } else if (placeholders(translated).join() !== placeholders(text).join()) {
        problems.push(`placeholders differ: ${key}`);
      }
    }
    for (const key of chinese.keys()) {
      if (!english.has(key) && !key.startsWith("nodes.")) {
        problems.push(`only in zh-Hant outside nodes: ${key}`);
      }
    }
    expect(problems).toEqual([]);
  });

  it("hold exactly the studio-shell keys, as texts that are not empty", () => {
    for (const table of [english, chinese]) {
      for (const [group, keys] of Object.entries(shellGroupKeys)) {
        const expected = keys.split(" ").map((key) => `${group}.${key}`).sort();
        const present = [...table.keys()].filter((key) => key.startsWith(`${group}.`)).sort();
        expect(present).toEqual(expected);
      }
      for (const key of singleTexts) {
        expect(table.get(key)).toEqual(expect.any(String));
      }
      for (const key of Object.keys(shellGroupKeys)) {
        for (const [path, text] of table) {
          if (path.startsWith(`${key}.`)) {
            expect(text.trim(), path).not.toBe("");
          }
        }
      }
    }
  });

  it("translate Chinese texts that differ from English, except names kept as they are", () => {
    const same = [...english].filter(([key, text]) => chinese.get(key) === text).map(([key]) => key);
    expect(same.sort()).toEqual(["appearance.studioDark", "productName"]);
  });
});

describe("lookup", () => {
  it.each([
    ["en", 1, "1 task running"],
    ["en", 0, "0 tasks running"],
    ["en", 2, "2 tasks running"],
    ["zh-Hant", 1, "1 個任務執行中"],
    ["zh-Hant", 5, "5 個任務執行中"],
  ])("in %s a count of %d reads %j", async (language, count, expected) => {
    await i18n.changeLanguage(language);
    expect(translate("statusBar.tasksRunning", { count })).toBe(expected);
  });

  it("fills placeholders without escaping and the text stays text when rendered", () => {
    const name = '<img src=x onerror="alert(1)"> & "Co"';
    expect(translate("workspace.tabs.closePanel", { name })).toBe(`Close ${name}`);
    function Label() {
      const { t } = useTranslation(SETTINGS_NAMESPACE);
      return <span data-testid="label">{t("workspace.tabs.closePanel", { name })}</span>;
    }
    render(<Label />);
    const label = screen.getByTestId("label");
    expect(label.textContent).toBe(`Close ${name}`);
    expect(label.querySelector("img")).toBeNull();
  });

  it("falls back to English, then to the caller's default, then to the key", async () => {
    i18n.addResource("en", SETTINGS_NAMESPACE, "testOnly.englishOnly", "Only in English");
    await i18n.changeLanguage("zh-Hant");
    expect(translate("header.sectionSettings", { section: "通用" })).toBe("通用設定");
    expect(translate("testOnly.englishOnly")).toBe("Only in English");
    expect(translate("nodes.definitions.zuvi_missing.title", { defaultValue: "Catalogue Title" })).toBe("Catalogue Title");
    expect(translate("testOnly.nowhere")).toBe("testOnly.nowhere");
  });
});

describe("readStoredLanguage", () => {
  it.each([
    ["no record", null, "en"],
    ["an unreadable record", "{oops", "en"],
    ["another language", JSON.stringify({ state: { language: "fr" }, version: 1 }), "en"],
    ["a record without state", JSON.stringify({ version: 1 }), "en"],
    ["a record that is no object", "42", "en"],
    ["Traditional Chinese", JSON.stringify({ state: { language: "zh-Hant" }, version: 1 }), "zh-Hant"],
    ["English", JSON.stringify({ state: { language: "en" }, version: 0 }), "en"],
  ])("%s gives %s", (_label, text, expected) => {
    if (text !== null) {
      window.localStorage.setItem("zuvi-studio-settings", text);
    }
    expect(readStoredLanguage()).toBe(expected);
  });
});

describe("language at start and while running", () => {
  it("renders the stored Traditional Chinese on the very first render", async () => {
    window.localStorage.setItem("zuvi-studio-settings", JSON.stringify({ state: { language: "zh-Hant" }, version: 1 }));
    vi.resetModules();
    const fresh = await import("./index");
    const reactI18next = await import("react-i18next");
    fresh.initI18n();
    const rendered: string[] = [];
    function Boot() {
      const { t } = reactI18next.useTranslation(fresh.SETTINGS_NAMESPACE);
      const text = t("loading.bootLabel");
      rendered.push(text);
      return <p>{text}</p>;
    }
    render(<Boot />);
    expect(rendered[0]).toBe("正在啟動工作區");
    expect(fresh.i18n.language).toBe("zh-Hant");
    // Give react-i18next back the instance the rest of this file uses.
    reactI18next.setI18n(i18n);
  });

  it("LanguageSync follows the language setting and shows English for an unknown one", async () => {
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
    expect(screen.getByRole("heading").textContent).toBe("通用");
    await act(async () => {
      useSettingsStore.getState().setLanguage("fr");
    });
    expect(screen.getByRole("heading").textContent).toBe("General");
    expect(document.documentElement.lang).not.toBe("zh-Hant");
  });
});

describe("catalogue keys", () => {
  it.each([
    ["zuvi.image.text_to_image", "zuvi_image_text_to_image"],
    ["__a--b__", "a_b"],
    ["16:9", "16_9"],
    ["Simplified Chinese", "Simplified_Chinese"],
    ["影片", "empty"],
    ["", "empty"],
    ["Top K", "Top_K"],
  ])("%j becomes %j", (identifier, segment) => {
    expect(catalogueKeySegment(identifier)).toBe(segment);
  });

  it("builds the node text keys", () => {
    expect(catalogueKeys.definitionTitle("zuvi.audio.qwen3-asr")).toBe("nodes.definitions.zuvi_audio_qwen3_asr.title");
    expect(catalogueKeys.parameterOption("cameraAngle", "push in")).toBe("nodes.parameterOptions.cameraAngle.push_in");
    expect(catalogueKeys.port("referenceImage[0]")).toBe("nodes.ports.referenceImage_0");
  });
});
