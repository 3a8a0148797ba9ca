import type { Mirror } from "../../types";
import type { general as en } from "../en/general";

export const general: Mirror<typeof en> = {
  defaultAspectRatio: "預設長寬比",
  defaultResolution: "預設解析度",
  enableNsfwNodes: "啟用 NSFW 節點",
  nsfwArtAudience: "適用於年滿 18 歲、創作成人題材的藝術家。",
  nsfwArtRules: "閱讀藝術創作規範",
  enableThirdPartyModels: "使用第三方模型",
  thirdPartyModelsDisabled: "第三方模型已停用。請先在「通用設定」中啟用，再執行這個節點。",
  globalDefaults: "全域預設值",
  language: "語言",
  modelAccess: "模型存取",
  modelAvailability: "全域生成模型的可用範圍",
  updateChannel: "更新頻道",
  usedWhenNoOverride: "工作流程未另行設定時使用",
  updateChannels: {
    beta: "Beta 測試版",
    internal: "內部版",
    public: "公開版",
  },
};
