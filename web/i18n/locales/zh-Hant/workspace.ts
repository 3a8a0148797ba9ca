import type { Mirror } from "../../types";
import type { workspace as en } from "../en/workspace";

export const workspace: Mirror<typeof en> = {
  modes: {
    edit: {
      description: "以預覽與時間軸為主，適合剪輯影片。",
      label: "剪輯",
    },
    hybrid: {
      description: "節點圖、時間軸與任務記錄集中在同一個工作區。",
      label: "混合",
    },
    node: {
      description: "以節點圖為主，節點庫、版本、屬性檢視器與記錄就在旁邊。",
      label: "節點",
    },
  },
  tabs: {
    addHeading: "新增面板",
    closePanel: "關閉 {{name}}",
    dragPanel: "拖曳以移動這個面板",
    menu: "面板選項",
    close: "關閉",
    closeTabset: "關閉這個群組",
    hidden: "隱藏的分頁",
    maximize: "最大化這個群組",
    modified: "有未儲存的變更",
    moveTab: "移動分頁",
    moveTabset: "移動這個群組",
    restore: "還原這個群組",
  },
  closeTab: {
    cancel: "取消",
    discard: "不要儲存",
    message: "若不儲存就關閉，自上次儲存後對此工作流程所做的變更將會遺失。",
    save: "儲存",
    title: "關閉前要儲存「{{title}}」的變更嗎？",
  },
  closeWindow: {
    closeAnyway: "仍要關閉",
    keepOpen: "保持開啟",
    message: "無法寫入工作區復原檔（{{error}}），開啟中的工作流程將不會被還原。若現在關閉，尚未儲存到工作流程檔的變更將會遺失。",
    title: "無法儲存工作區",
  },
  canvas: {
    controls: "畫布控制項",
    fitView: "符合畫面",
    lock: "鎖定或解除鎖定畫布",
    minimap: "小地圖",
    zoomIn: "放大",
    zoomOut: "縮小",
  },
  panels: {
    inspector: "屬性檢視器",
    logs: "記錄",
    nodeLibrary: "節點庫",
    outputs: "輸出",
    preview: "預覽",
    projects: "檔案",
    queue: "任務記錄",
    timeline: "時間軸",
    versions: "版本",
    workflow: "工作流程圖",
  },
};
