import type { Mirror } from "../../types";
import type { taskStatus as en } from "../en/taskStatus";

export const taskStatus: Mirror<typeof en> = {
  completed: "已完成",
  diskSpaceLow: "磁碟空間不足",
  diskSpaceLowHint: "工作流程所在的磁碟可用空間不到 1 GB，因此未執行此節點。請釋放空間後再試一次。",
  failed: "失敗",
  insufficientCredits: "點數不足",
  insufficientCreditsHint: "你的餘額不足以執行此節點。請加值點數後再試一次。",
  nextInQueue: "下一個執行",
  outputCount: "{{count}} 個輸出",
  outputCount_other: "{{count}} 個輸出",
  position: "第 {{position}} 位，共 {{total}} 位 · {{ahead}}",
  processing: "處理中...",
  queueAhead: "前方還有 {{count}} 個任務",
  queued: "排隊中",
  queuedPosition: "排隊中 {{position}}/{{total}} - {{ahead}}",
  ready: "就緒",
  remote: {
    completed: "已完成",
    downloading: "正在下載結果...",
    failed: "失敗",
    gpuPreparing: "正在 GPU 上準備...",
    gpuProcessing: "正在 GPU 上生成...",
    mediaPreparing: "正在準備媒體...",
    processing: "處理中...",
    submitted: "已提交至引擎...",
    uploading: "正在儲存結果...",
    waiting: "等待中",
    waitingInput: "等待輸入...",
  },
};
