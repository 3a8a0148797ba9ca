import type { Mirror } from "../../types";
import type { workflowCanvas as en } from "../en/workflowCanvas";

export const workflowCanvas: Mirror<typeof en> = {
  directInput: {
    clear: "清除直接輸入",
    select: "為 {{port}} 選擇檔案",
  },
  localInput: {
    audio: "音訊",
    image: "圖片",
    select: "選擇{{kind}}",
    selecting: "正在選擇{{kind}}",
    selectLocal: "選擇本機{{kind}}",
    video: "影片",
  },
  node: {
    hidePrompt: "隱藏提示詞",
    hidePromptFor: "隱藏「{{title}}」的提示詞",
    isRunning: "節點執行中",
    prompt: "提示詞",
    promptPlaceholder: "輸入提示詞...",
    run: "執行節點",
    runNode: "執行「{{title}}」",
    showPrompt: "顯示提示詞",
    showPromptFor: "顯示「{{title}}」的提示詞",
    text: "文字",
  },
  preview: {
    importProgress: "正在載入輸入媒體",
  },
};
