import type { Mirror } from "../../types";
import type { storage as en } from "../en/storage";

export const storage: Mirror<typeof en> = {
  cacheDescription: "預覽、匯入與生成媒體所用的本機快取與暫存檔案。",
  cacheDir: "快取資料夾",
  cacheLimitGb: "快取大小上限（GB）",
  cacheLimitHint: "至少 0.1 GB。超過上限時，最久未使用的檔案會先被移除。",
  cacheTitle: "快取與暫存",
  defaultWorkflowDir: "預設工作流程資料夾",
  loading: "正在載入儲存設定...",
  outputMode: "輸出位置",
  saving: "正在儲存儲存設定...",
  settingsPath: "設定檔",
  tempDir: "暫存資料夾",
  workflowDescription: "新的工作流程與生成的輸出會整理成可攜帶的工作流程資料夾。",
  workflowTitle: "工作流程儲存",
  actions: {
    browse: "瀏覽",
  },
  errors: {
    loadFailed: "無法載入儲存設定。",
    saveFailed: "無法儲存儲存設定。",
  },
  lowDisk: {
    advice: "Studio 至少需要 1 GB 的可用空間。請釋放空間，或在「設定 › 儲存」中把資料夾移到其他磁碟。",
    cache: "{{disk}} 只剩 {{free}} GB：雲端媒體不會保留在快取中。",
    downloadRefused: "未下載：磁碟的可用空間不足 1 GB。",
    title: "磁碟空間不足",
    workflow: "{{disk}} 只剩 {{free}} GB：節點無法執行，雲端媒體也無法下載到工作流程中。",
  },
  outputModes: {
    workflowSidecar: "工作流程資料夾輸出",
  },
  pickers: {
    cacheDir: "選擇快取資料夾",
    defaultWorkflowDir: "選擇預設工作流程資料夾",
    tempDir: "選擇暫存資料夾",
  },
};
