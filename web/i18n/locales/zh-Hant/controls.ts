import type { Mirror } from "../../types";
import type { controls as en } from "../en/controls";

export const controls: Mirror<typeof en> = {
  customBindings: "可自訂的指令按鍵",
  duplicateShortcut: "{{shortcut}} 已指派給「{{command}}」。",
  keyboardShortcuts: "鍵盤快捷鍵",
  pressShortcut: "請按下快捷鍵...",
  shortcuts: {
    copyNodes: "複製選取的節點",
    pasteNodes: "貼上節點",
    deleteSelection: "刪除選取項目",
    frameSelectedNodes: "將選取的節點置於畫面中",
    newWorkflow: "新增工作流程",
    runSelectedNode: "執行選取的節點",
    runWorkflow: "執行工作流程",
    saveWorkflow: "儲存工作流程",
    togglePromptVisibility: "顯示或隱藏提示詞",
    zoomToFit: "縮放至全部可見",
  },
};
