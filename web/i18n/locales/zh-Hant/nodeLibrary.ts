import type { Mirror } from "../../types";
import type { nodeLibrary as en } from "../en/nodeLibrary";

export const nodeLibrary: Mirror<typeof en> = {
  empty: "此分類沒有節點",
  search: "搜尋節點",
  title: "節點庫",
  filters: {
    all: "全部",
    audio: "音訊",
    image: "圖片",
    text: "文字",
    video: "影片",
  },
  groups: {
    audio: "生成音訊",
    image: "生成圖片",
    input: "輸入",
    output: "輸出與工具",
    text: "生成文字",
    video: "生成影片",
  },
  hidden: {
    both: "開啟「啟用 NSFW 節點」或「使用第三方模型」即可列出。",
    count: "未顯示的節點：{{count}}",
    nsfw: "開啟「啟用 NSFW 節點」即可列出。",
    openSettings: "開啟設定",
    thirdParty: "開啟「使用第三方模型」即可列出。",
  },
  outputKinds: {
    audio: "音訊",
    image: "圖片",
    text: "文字",
    video: "影片",
  },
};
