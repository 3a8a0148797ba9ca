import { render, screen } from "@testing-library/react";
import { useTranslation } from "react-i18next";
import { describe, expect, it, vi } from "vitest";
import {
  catalogueKeySegment,
  catalogueKeys,
  englishTable,
  i18n,
  readStoredLanguage,
  SETTINGS_NAMESPACE,
  translate,
  type Mirror,
  type MirrorWithExtras,
  type TextKey,
  type TextTree,
} from "./index";
import * as traditionalChineseTable from "./locales/zh-Hant";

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

// The keys of every group, relative to their group.
const shellGroupKeys: Record<string, string> = {
  actions: "close edit cancel recharge",
  account:
    "balance credits logout profile settings aria.currentUser aria.menu aria.profile status.rechargeRequested status.settingsOpened update.available update.check update.checking update.downloading update.install update.installing update.unsupported update.upToDate",
  appStatus:
    "auth.signInFailed auth.signedOut auth.signingIn generation.serviceRecovered update.available update.checking update.downloading update.failed update.installing update.unsupported update.upToDate " +
    "layout.builtinLoaded layout.customLoaded layout.customSaved layout.customUpdated layout.exportCancelled layout.exportFailed layout.exported layout.importCancelled layout.importFailed layout.imported layout.loadFailed layout.profileNotFound layout.saveCancelled layout.saveFailed layout.selectingFile " +
    "workflow.alreadyOpen workflow.closedActive workflow.desktopRequired workflow.exportCancelled workflow.exportFailed workflow.exported workflow.importCancelled workflow.importFailed workflow.importedInNewTab workflow.lastReplaced workflow.loadFailed workflow.loadingProjectWorkflow workflow.newTabOpened workflow.openingList workflow.openedInNewTab workflow.sessionRestored workflow.sessionSaveFailed workflow.running workflow.runningNode workflow.saveCancelled workflow.saveFailed workflow.saved workflow.saving workflow.selectingExportLocation workflow.selectingFile workflow.selectingSaveLocation workflow.switched workflow.tabClosed window.reloadedAfterCrash window.reloadedStoppingWork window.reloadedStoppingWork_other window.reloadedThenOutcome " +
    "window.stoppedWork.timelineExports window.stoppedWork.timelineExports_other window.stoppedWork.mediaDownloads window.stoppedWork.mediaDownloads_other " +
    "window.stoppedWork.ffmpegDownloads window.stoppedWork.ffmpegDownloads_other window.stoppedWork.updateDownloads window.stoppedWork.updateDownloads_other " +
    "window.stoppedWork.pair window.stoppedWork.more workspace.loaded",
  appearance:
    "canvasDescription canvasTitle compactPanels fitOutputThumbnails nodeLibraryTiles showGrid showMediaPreviewsAtLowZoom skinDescription skinTitle snapToGrid studioDark graphite neutralLight timelineWaveforms",
  auth: "email password passwordPlaceholder productionApi secureAccount signIn signingIn subtitle aria.signIn",
  controls:
    "customBindings duplicateShortcut keyboardShortcuts pressShortcut shortcuts.copyNodes shortcuts.pasteNodes shortcuts.deleteSelection shortcuts.frameSelectedNodes shortcuts.newWorkflow shortcuts.runSelectedNode shortcuts.runWorkflow shortcuts.saveWorkflow shortcuts.togglePromptVisibility shortcuts.zoomToFit",
  ffmpeg:
    "about cancel change checking choose close download downloading found inUse none notNow own setUp settingsDescription stopping studio title useFound useStudio " +
    "errors.busy errors.corrupt errors.failed errors.notFfmpeg errors.notFound errors.unusable",
  general:
    "defaultAspectRatio defaultResolution enableNsfwNodes nsfwArtAudience nsfwArtRules enableThirdPartyModels thirdPartyModelsDisabled globalDefaults language modelAccess modelAvailability updateChannel usedWhenNoOverride updateChannels.beta updateChannels.internal updateChannels.public",
  header: "sectionSettings",
  inspector:
    "actions.copyPrompt actions.copyErrorCode actions.errorCodeCopied actions.copyErrorCodeFailed actions.promptCopied actions.copyPromptFailed empty.noNode " +
    "fields.cacheKey fields.createdAt fields.details fields.duration fields.error fields.errorCode fields.estimatedPrice fields.generationTime fields.gpuGenerationTime fields.nodeTotalTime " +
    "fields.executor fields.externalTask fields.links fields.localPath fields.lyrics fields.lyricsTimeline fields.language fields.model fields.nodeId fields.note fields.output fields.outputId " +
    "fields.ports fields.prompt fields.progress fields.queue fields.remoteTask fields.resolution fields.size fields.source fields.status fields.template fields.transcript fields.type fields.variant " +
    "fields.clipId fields.sourceDuration fields.sourceOutput fields.sourceRange fields.speed fields.start fields.track labels.directorClip labels.timelineClip " +
    "hints.cameraAngleNeedsImage hints.cameraMoveFirstFrame hints.generationTime hints.gpuGenerationTime hints.promptConnected hints.seedBehavior " +
    "labels.auto labels.defaultVariant labels.elapsedSeconds labels.noExecutor labels.notAssigned labels.ports labels.links labels.unknown " +
    "labels.outputSources.cloud labels.outputSources.generated labels.outputSources.local labels.outputSources.remote placeholders.note placeholders.prompt",
  languageNames: "en zhHant",
  layoutDialog: "customLayout defaultFileName importedLayout layoutName saveAsPrompt",
  loading: "bootDetail bootLabel workspaceDetail workspaceLabel",
  logs: "sample entries.backendWaiting entries.graphHydrated entries.presetLoaded",
  statusBar:
    "none ready tasksRunning tasksRunning_other workers aria.scale aria.status scale.decrease scale.increase scale.title service.available service.busy service.connecting service.offline service.unreachable",
  nodeLibrary:
    "empty search title filters.all filters.audio filters.image filters.text filters.video " +
    "groups.audio groups.image groups.input groups.output groups.text groups.video " +
    "hidden.both hidden.count hidden.nsfw hidden.openSettings hidden.thirdParty " +
    "outputKinds.audio outputKinds.image outputKinds.text outputKinds.video",
  pricing: "creditRange credits estimate free",
  preview: "noClip controls.aspectRatio controls.loop controls.next controls.pause controls.play controls.previous",
  timeline:
    "emptyHint " +
    "actions.dragPlayhead actions.export actions.importMedia actions.razorTool actions.redo actions.exportResolution actions.group actions.ungroup actions.trimAfterPlayhead actions.trimBeforePlayhead actions.mainTrackMagnet actions.mainTrackMagnetHint actions.splitAtPlayhead actions.undo actions.zoom actions.zoomIn actions.zoomOut " +
    "context.delete context.open context.showInFolder context.splitAtPlayhead errors.actionFailed errors.noMediaAtPort errors.tracksLocked " +
    "track.hide track.lock track.mute track.newTrack track.show track.unlock track.unmute " +
    "director.clipCount director.clipCount_other director.generate director.laneLock director.laneShown director.laneSound director.generateShot director.generateSelected director.groupHint director.groups director.groups_other director.modelUnset director.shot director.sourceCount director.sourceCount_other director.sources director.track " +
    "director.lanes.audio director.lanes.text director.lanes.visual " +
    "render.cancelled render.failed render.mediaMissing render.noPictures render.rendered render.renderedWithSkipped render.renderedWithSkipped_other " +
    "export.aspectRatio export.aspectRatioHint export.besideWorkflow export.busy export.cancel export.chooseFolder export.done export.folderMissing export.progress export.saveTo export.stillStopping export.stop export.stopping export.title export.useDefaultFolder",
  outputs:
    "title preview.close preview.play preview.pause preview.loop preview.volume preview.mute preview.unmute preview.seek preview.loading preview.unavailable " +
    "actions.check actions.checking actions.checkRemoteAssets actions.checkRemoteAssetsTitle actions.noRepair actions.repair actions.repairing actions.repairCount actions.repairRemoteAssets actions.refresh actions.refreshing actions.refreshCloudAssets actions.refreshLocalOutputs " +
    "context.delete context.open context.openInFolder context.save errors.cloudLoadFailed errors.actionFailed filters.all filters.audio filters.images filters.text filters.video " +
    "remote.available remote.checkFailed remote.localOnly remote.missing remote.missingWithKeys sort.newest sort.newestAria sort.newestTitle sort.oldest sort.oldestAria sort.oldestTitle " +
    "status.check status.draft status.error status.local status.missing status.new status.repair status.saved status.used " +
    "states.cloudRetention states.cloudRetention_other states.noOutputDirectory states.emptyCloud states.emptyLocal states.loadingCloud states.localEverywhere states.onThisComputer views.cloud views.local views.workflow",
  projects:
    "actions.copy actions.copyItems actions.delete actions.deleteItems actions.newFolder actions.pasteItem actions.pasteItems actions.refresh actions.renameFile actions.renameFolder actions.showInFolder " +
    "dialogs.cancel dialogs.deleteItemMessage dialogs.deleteItemTitle dialogs.deleteItemsMessage dialogs.deleteItemsTitle dialogs.deleteOk " +
    "errors.chooseFolderBeforeImport errors.copyNothing errors.createFolderFailed errors.deleteFailed errors.importFailed errors.noCopiedItems errors.noImportableFiles errors.pasteFailed errors.readFailed errors.renameFailed errors.showInFolderFailed " +
    "kinds.file kinds.folder labels.active labels.item labels.items " +
    "states.copied states.copiedFiles states.copiedFiles_other states.copyingFiles states.copyingFiles_other states.creatingFolder states.deleteCancelled states.deleted states.deleting states.folderCreated states.loading states.noFiles states.outputSaved states.pasted states.pasting states.renamed states.renaming",
  versions:
    "current sample actions.compare actions.reset actions.resetGraphView actions.restore actions.unavailable aria.direction aria.graph directions.bottomUp directions.leftRight directions.topDown",
  storage:
    "cacheDescription cacheDir cacheLimitGb cacheLimitHint cacheTitle defaultWorkflowDir loading outputMode saving settingsPath tempDir workflowDescription workflowTitle " +
    "actions.browse errors.loadFailed errors.saveFailed lowDisk.advice lowDisk.cache lowDisk.downloadRefused lowDisk.title lowDisk.workflow outputModes.workflowSidecar " +
    "pickers.cacheDir pickers.defaultWorkflowDir pickers.tempDir",
  tabs: "appearance controls general storage user",
  taskLog:
    "empty actions.clearFinished actions.copyTaskId actions.openRemoteUrl actions.revealOutput actions.selectNode actions.selectNodeAndOutput",
  taskStatus:
    "completed diskSpaceLow diskSpaceLowHint failed insufficientCredits insufficientCreditsHint nextInQueue outputCount outputCount_other position processing queueAhead queued queuedPosition ready " +
    "remote.completed remote.downloading remote.failed remote.gpuPreparing remote.gpuProcessing remote.mediaPreparing remote.processing remote.submitted remote.uploading remote.waiting remote.waitingInput",
  textContextMenu: "copy cut paste selectAll",
  toolbar:
    "aria.commands aria.currentUser aria.modes window.close window.maximize window.minimize window.restore " +
    ["layoutExport", "layoutImport", "layoutReset", "layoutSave", "layoutSaveAs", "workflowExport", "workflowNew", "workflowOpen", "workflowSave"]
      .flatMap((command) => ["hint", "label", "status"].map((leaf) => `commands.${command}.${leaf}`))
      .join(" ") +
    " groups.layout groups.project groups.workflow layoutProfile.saved",
  user:
    "activityDay balance credits dailyGeneration generatedThisPeriod generationActivity heatmapLabel nickname outputCount statsSourceLabel sources.local sources.server stats.audio.detail stats.audio.label stats.images.detail stats.images.label stats.text.detail stats.text.label stats.videos.detail stats.videos.label",
  workflow:
    "actions.defaultAspectRatio actions.defaultResolution actions.hideAllPrompts actions.menu actions.runAllNodes actions.showAllPrompts",
  workflowDocs: "waitForTasks imported untitled missingDirectory",
  workflowCanvas:
    "directInput.clear directInput.select drag.projectMedia localInput.audio localInput.image localInput.select localInput.selecting localInput.selectLocal localInput.video " +
    "node.hidePrompt node.hidePromptFor node.isRunning node.prompt node.promptPlaceholder node.run node.runNode node.showPrompt node.showPromptFor node.text " +
    "preview.audio preview.failed preview.fallback preview.generatedImage preview.generatedText preview.motion preview.runToPreview preview.generationProgress preview.downloadProgress preview.importProgress preview.downloadedSize preview.syncStatus preview.taskStatus preview.language preview.textDescription preview.video " +
    "audio.loop audio.loopAudio audio.once audio.pause audio.pauseAudio audio.playOnceAudio audio.play audio.playAudio audio.position " +
    "video.fullscreen video.fullscreenVideo video.loop video.loopVideo video.mute video.muteVideo video.once video.pause video.pauseVideo video.play video.playOnceVideo video.playVideo video.position video.unmute video.unmuteVideo video.volume",
  workspace:
    "modes.edit.description modes.edit.label modes.hybrid.description modes.hybrid.label modes.node.description modes.node.label " +
    "tabs.addHeading tabs.closePanel tabs.dragPanel tabs.menu tabs.close tabs.closeTabset tabs.hidden tabs.maximize tabs.modified tabs.moveTab tabs.moveTabset tabs.restore " +
    "closeTab.cancel closeTab.discard closeTab.message closeTab.save closeTab.title closeWindow.closeAnyway closeWindow.keepOpen closeWindow.message closeWindow.title " +
    "canvas.controls canvas.fitView canvas.lock canvas.minimap canvas.zoomIn canvas.zoomOut " +
    "panels.inspector panels.logs panels.nodeLibrary panels.outputs panels.preview panels.projects panels.queue panels.timeline panels.versions panels.workflow",
};
const singleTexts = ["dialogLabel", "productName", "sidebarLabel", "tabsLabel"];

// The `nodes` group: the keys both languages hold, and those only Traditional
// Chinese needs because English shows the catalogue's own texts there.
const under = (prefix: string, words: string) => words.split(" ").map((word) => `${prefix}.${word}`);
const titled = (group: string, ids: string) =>
  ids.split(" ").flatMap((id) => [`${group}.${id}.title`, `${group}.${id}.description`]);
const optionKeys = (group: string, parameter: string, values: string) => under(`${group}.${parameter}`, values);
const languages = "English French German Italian Japanese Korean Portuguese Simplified_Chinese Spanish Thai Traditional_Chinese Vietnamese";
const seconds = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index).join(" ");
const nodeKeysInBoth = [
  "composedTitle",
  ...titled(
    "definitions",
    "zuvi_audio_index_tts_2_audio zuvi_audio_index_tts_2_vector zuvi_audio_qwen3_asr zuvi_audio_suno_stem_split zuvi_text_input zuvi_text_output zuvi_text_chinese_variant_convert zuvi_text_grok_translate zuvi_text_grok_4_3 zuvi_text_gpt_5_5",
  ),
  ...titled(
    "variants",
    "chinese_variant_convert grok_translate grok_4_3_general gpt_5_5_general index_tts_2_emotion_audio index_tts_2_vector qwen3_asr suno_stem_split",
  ),
  ...under("inputProfiles", "audio_to_audio audio_to_text emotion_reference_tts template_voice_tts text_output text_to_text"),
  ...under(
    "parameters",
    "angry fear happy hate low neutral sad surprise cameraAngle cameraMove conversionDirection do_sample_mode emotion_weight firstFrameSource lastFrameSource language length_penalty max_mel_tokens max_tokens_per_sentence modelName mode num_beams preserveFormatting repetition_penalty sourceLanguage systemPrompt targetLanguage temperature top_k top_p translationMode",
  ),
  ...under(
    "ports",
    "audioInput audioOutput audioReference emotionReference firstFrameOutput imageInput imageReference imageOutput instrumentalOutput indexed lastFrameOutput sourceImage sourceVideo templateVoice textInput textOutput veo3VideoInput videoInput videoOutput videoReference vocalsOutput",
  ),
  ...optionKeys("parameterOptionHints", "cameraAngle", "pull_back push_in"),
  ...optionKeys("parameterOptionHints", "cameraMove", "orbit_left orbit_right pull_out"),
  ...optionKeys("parameterOptions", "cameraAngle", "high low none pull_back push_in"),
  ...optionKeys("parameterOptions", "cameraMove", "crane_up none orbit_left orbit_right pull_out push_in static"),
  ...optionKeys("parameterOptions", "conversionDirection", "simplified_to_traditional traditional_to_simplified"),
  ...optionKeys("parameterOptions", "language", "Auto Chinese English Japanese Korean"),
  ...optionKeys("parameterOptions", "preserveFormatting", "false true"),
  ...optionKeys("parameterOptions", "sourceLanguage", `auto ${languages}`),
  ...optionKeys("parameterOptions", "targetLanguage", languages),
  ...optionKeys("parameterOptions", "translationMode", "faithful literal natural subtitle"),
  ...optionKeys("parameterOptions", "do_sample_mode", "off on"),
  ...optionKeys("parameterOptions", "mode", "Auto Duration Tokens"),
].map((key) => `nodes.${key}`);
const nodeKeysInChineseOnly = [
  ...titled(
    "definitions",
    "zuvi_audio_input zuvi_audio_longcat_tts zuvi_audio_output zuvi_audio_suno_add_vocals zuvi_audio_suno_cover zuvi_audio_suno_music zuvi_audio_suno_sound_effect zuvi_image_external_image zuvi_image_image_to_image zuvi_image_qwen_image_edit_2511 zuvi_image_qwen_image_2_1 zuvi_video_minimax_h3 zuvi_image_input zuvi_image_output zuvi_image_text_to_image zuvi_video_happyhorse zuvi_video_grok_imagine zuvi_video_image_to_video zuvi_video_input zuvi_video_output zuvi_video_seedance zuvi_video_veo3_edit zuvi_video_veo3_generate",
  ),
  ...titled(
    "variants",
    "external_gpt_image_2 external_nanobanana_gemini_3_pro_image happyhorse_1_0_standard grok_imagine_1_5_video i2i_general_dual_image_a i2i_general_single_image_a qwen_image_edit_2511_nsfw qwen_image_2_1_nsfw minimax_h3_nsfw longcat_tts suno_add_vocals suno_cover suno_music suno_sound_effect i2v_general_first_last_frame_a i2v_general_single_image_a seedance_2_0_standard veo3_1_fast_generate veo3_1_fast_remix veo3_1_lite_generate veo3_1_quality_generate veo3_1_quality_remix t2i_anime_base_a t2i_general_natural_b t2i_general_quality_b",
  ),
  ...under(
    "inputProfiles",
    "audio_output dual_image_to_image first_last_frame_to_video image_audio_to_video image_output image_to_image minimax_multimodal_video multi_image_to_image text_or_image_to_image image_to_video reference_to_image reference_to_video text_to_audio text_to_speech text_to_image text_to_video veo3_remix video_output video_to_video",
  ),
  ...under(
    "parameters",
    "aspectRatio audio_setting audio_weight auto_lyrics bpm duration enable_gif generation_type generate_audio image_role input_duration input_max_size input_steps input_cfg input_negative_prompt input_reference_resolution music_key music_mode negative_tags style style_weight title output_duration prompt quality raw resolution return_last_frame official_fallback seed seedance_speed size sound_type text version vocal_gender vocal_mode watermark weirdness_constraint",
  ),
  ...under(
    "ports",
    "audio first firstFrame firstFrameImage image last lastFrame lastFrameImage prompt reference referenceImage referenceImage_index referenceImages result source sourceImages text video",
  ),
  ...optionKeys("parameterOptions", "audio_setting", "auto origin"),
  ...optionKeys("parameterOptions", "aspectRatio", "default"),
  ...optionKeys("parameterOptions", "duration", `${seconds(1, 15)} 20 25 30`),
  ...optionKeys("parameterOptions", "image_role", "first_frame last_frame reference_image"),
  ...optionKeys("parameterOptions", "generation_type", "auto frame reference"),
  ...optionKeys("parameterOptions", "music_mode", "custom_lyrics inspiration instrumental"),
  ...optionKeys("parameterOptions", "music_key", "auto"),
  ...optionKeys("parameterOptions", "input_duration", seconds(3, 15)),
  ...optionKeys("parameterOptions", "output_duration", "15"),
  ...optionKeys("parameterOptions", "seedance_speed", "fast normal"),
  ...optionKeys("parameterOptions", "sound_type", "loop one_shot"),
  ...optionKeys("parameterOptions", "size", "adaptive auto"),
  ...optionKeys("parameterOptions", "vocal_gender", "auto Female Male"),
  ...optionKeys("parameterOptions", "vocal_mode", "custom_lyrics guide"),
].map((key) => `nodes.${key}`);

/** What the runtime parity check finds wrong with a translated table. */
function parityProblems(englishTexts: Map<string, string>, translatedTexts: Map<string, string>): string[] {
  const problems: string[] = [];
  for (const [key, text] of englishTexts) {
    const translated = translatedTexts.get(key);
    if (translated === undefined) {
      problems.push(`missing in zh-Hant: ${key}`);
    } else if (placeholders(translated).join() !== placeholders(text).join()) {
      problems.push(`placeholders differ: ${key}`);
    }
  }
  for (const key of translatedTexts.keys()) {
    if (!englishTexts.has(key) && !key.startsWith("nodes.")) {
      problems.push(`only in zh-Hant outside nodes: ${key}`);
    }
  }
  return problems;
}

describe("string tables", () => {
  it("hold every English key in Traditional Chinese with the same placeholders", () => {
    expect(parityProblems(english, chinese)).toEqual([]);
  });

  it("are checked at compile time and at run time alike", () => {
    const englishGroups = { title: "Nodes", count: "{{count}} nodes", nodes: { image: "Image" } };
    const exact: Mirror<typeof englishGroups> = { title: "節點", count: "{{count}} 個節點", nodes: { image: "圖片" } };
    // A wider group may hold keys English lacks; at run time only under `nodes`.
    const wider: MirrorWithExtras<typeof englishGroups> = { ...exact, nodes: { image: "圖片", video: "影片" } };
    // @ts-expect-error Mirror refuses a key that English lacks.
    const extra: Mirror<typeof englishGroups> = { ...exact, subtitle: "副標題" };
    // @ts-expect-error every English key stays required in a wider group.
    const missing: MirrorWithExtras<typeof englishGroups> = { title: "節點", nodes: { image: "圖片" } };
    const wrongPlaceholder = { ...exact, count: "{{total}} 個節點" };

    const flat = flatten(englishGroups);
    expect(parityProblems(flat, flatten(exact))).toEqual([]);
    expect(parityProblems(flat, flatten(wider))).toEqual([]);
    expect(parityProblems(flat, flatten(extra))).toEqual(["only in zh-Hant outside nodes: subtitle"]);
    expect(parityProblems(flat, flatten(missing))).toEqual(["missing in zh-Hant: count"]);
    expect(parityProblems(flat, flatten(wrongPlaceholder))).toEqual(["placeholders differ: count"]);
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

  it("hold the node catalogue's keys: shared ones in both languages, the rest in Traditional Chinese", () => {
    expect(nodeKeysInBoth).toHaveLength(155);
    expect(nodeKeysInChineseOnly).toHaveLength(228);
    const nodeKeys = (table: Map<string, string>) => [...table.keys()].filter((key) => key.startsWith("nodes.")).sort();
    expect(nodeKeys(english)).toEqual([...nodeKeysInBoth].sort());
    expect(nodeKeys(chinese)).toEqual([...nodeKeysInBoth, ...nodeKeysInChineseOnly].sort());
    for (const table of [english, chinese]) {
      for (const key of nodeKeys(table)) {
        expect(table.get(key)?.trim(), key).not.toBe("");
      }
    }
  });

  it("translate Chinese texts that differ from English, except names kept as they are", () => {
    const same = [...english].filter(([key, text]) => chinese.get(key) === text).map(([key]) => key);
    expect(same.sort()).toEqual([
      "appearance.studioDark",
      "ffmpeg.title",
      // Model names, and the number after a port's name.
      "nodes.definitions.zuvi_audio_qwen3_asr.title",
      "nodes.definitions.zuvi_text_gpt_5_5.title",
      "nodes.definitions.zuvi_text_grok_4_3.title",
      "nodes.parameters.top_k",
      "nodes.parameters.top_p",
      "nodes.ports.indexed",
      "nodes.variants.gpt_5_5_general.title",
      "nodes.variants.grok_4_3_general.title",
      "nodes.variants.qwen3_asr.title",
      "productName",
      // The lane letters of the director track.
      "timeline.director.lanes.audio",
      "timeline.director.lanes.text",
      "timeline.director.lanes.visual",
    ]);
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

  it.each([
    ["en", "projects.states.copiedFiles", 1, "Copied 1 file."],
    ["en", "projects.states.copiedFiles", 3, "Copied 3 files."],
    ["en", "outputs.states.cloudRetention", 1, "The cloud keeps media for 1 day."],
    ["en", "outputs.states.cloudRetention", 7, "The cloud keeps media for 7 days."],
    ["zh-Hant", "projects.states.copyingFiles", 1, "正在複製 1 個檔案..."],
    ["zh-Hant", "projects.states.copyingFiles", 4, "正在複製 4 個檔案..."],
    ["en", "timeline.director.sourceCount", 1, "1 source"],
    ["en", "timeline.director.sourceCount", 2, "2 sources"],
  ] as const)("in %s %s with a count of %d reads %j", async (language, key, count, expected) => {
    await i18n.changeLanguage(language);
    expect(translate(key, { count })).toContain(expected);
  });

  it.each([
    ["en", 1, "Exported Cut.mp4; 1 clip was left out, its media not found"],
    ["en", 3, "Exported Cut.mp4; 3 clips were left out, their media not found"],
    ["zh-Hant", 1, "已匯出 Cut.mp4；1 個片段因找不到媒體而略過"],
    ["zh-Hant", 3, "已匯出 Cut.mp4；3 個片段因找不到媒體而略過"],
  ] as const)("in %s the export with %d skipped clips reads %j", async (language, count, expected) => {
    await i18n.changeLanguage(language);
    expect(translate("timeline.render.renderedWithSkipped", { name: "Cut.mp4", count })).toBe(expected);
  });

  it("keeps the quotation marks around the name of a deleted project item", async () => {
    await i18n.changeLanguage("en");
    const kind = translate("projects.kinds.folder");
    expect(translate("projects.dialogs.deleteItemMessage", { kind, name: "shots" })).toBe(
      'Delete folder "shots"? This cannot be undone.',
    );
    await i18n.changeLanguage("zh-Hant");
    expect(translate("projects.dialogs.deleteItemMessage", { kind: translate("projects.kinds.folder"), name: "shots" })).toBe(
      "要刪除資料夾「shots」嗎？此動作無法復原。",
    );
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
    // Added at run time, so the table's type does not know it.
    const englishOnly = "testOnly.englishOnly" as TextKey;
    i18n.addResource("en", SETTINGS_NAMESPACE, englishOnly, "Only in English");
    await i18n.changeLanguage("zh-Hant");
    expect(translate("header.sectionSettings", { section: "通用" })).toBe("通用設定");
    expect(translate(englishOnly)).toBe("Only in English");
    expect(translate(catalogueKeys.definitionTitle("zuvi.missing"), { defaultValue: "Catalogue Title" })).toBe("Catalogue Title");
    // @ts-expect-error a key the English table lacks does not compile.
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
    await fresh.initI18n();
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

  it("starts in English without the other language's table, and fetches it on request", async () => {
    vi.resetModules();
    const fresh = await import("./index");
    const reactI18next = await import("react-i18next");
    await fresh.initI18n();
    expect(fresh.i18n.language).toBe("en");
    expect(fresh.i18n.hasResourceBundle("zh-Hant", fresh.SETTINGS_NAMESPACE)).toBe(false);
    await fresh.preloadOtherLanguages();
    expect(fresh.i18n.hasResourceBundle("zh-Hant", fresh.SETTINGS_NAMESPACE)).toBe(true);
    expect(fresh.i18n.language).toBe("en");
    await fresh.i18n.changeLanguage("zh-Hant");
    expect(fresh.translate("loading.bootLabel")).toBe("正在啟動工作區");
    reactI18next.setI18n(i18n);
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
