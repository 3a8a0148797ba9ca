import type { Mirror } from "../../types";
import type { toolbar as en } from "../en/toolbar";

export const toolbar: Mirror<typeof en> = {
  aria: {
    commands: "專案、工作流程與版面指令",
    currentUser: "目前使用者",
    modes: "工作區模式",
  },
  window: {
    close: "關閉",
    maximize: "最大化",
    minimize: "最小化",
    restore: "還原",
  },
  commands: {
    layoutExport: {
      hint: "匯出目前的版面設定檔",
      label: "匯出版面",
      status: "已要求匯出版面",
    },
    layoutImport: {
      hint: "匯入 ZUVI Studio 版面檔案",
      label: "匯入版面",
      status: "已要求匯入版面",
    },
    layoutReset: {
      hint: "還原所選模式的內建版面",
      label: "重設內建版面",
      status: "已要求重設版面",
    },
    layoutSave: {
      hint: "更新所選的自訂版面",
      label: "儲存版面",
      status: "已要求儲存版面",
    },
    layoutSaveAs: {
      hint: "建立新的自訂版面設定檔",
      label: "另存版面",
      status: "已要求另存版面",
    },
    workflowExport: {
      hint: "儲存一份連同媒體的獨立副本",
      label: "另存工作流程…",
      status: "已要求匯出工作流程",
    },
    workflowNew: {
      hint: "開啟空白的工作流程文件",
      label: "新增工作流程",
      status: "已要求建立工作流程",
    },
    workflowOpen: {
      hint: "從本機資料夾開啟工作流程",
      label: "開啟工作流程",
      status: "已要求開啟工作流程",
    },
    workflowSave: {
      hint: "儲存目前的工作流程圖",
      label: "儲存工作流程",
      status: "已要求儲存工作流程",
    },
  },
  groups: {
    layout: "版面",
    project: "專案",
    workflow: "工作流程",
  },
  layoutProfile: {
    saved: "已儲存的版面",
  },
};
