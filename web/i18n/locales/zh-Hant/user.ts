import type { Mirror } from "../../types";
import type { user as en } from "../en/user";

export const user: Mirror<typeof en> = {
  activityDay: "{{day}}：生成 {{count}} 次",
  balance: "餘額",
  credits: "{{count}} 點",
  dailyGeneration: "每日生成",
  generatedThisPeriod: "本期已生成 {{count}} 個",
  generationActivity: "生成活動",
  heatmapLabel: "生成活動熱度圖",
  nickname: "暱稱",
  outputCount: "每日輸出數量",
  statsSourceLabel: "生成統計來源",
  sources: {
    local: "此裝置",
    server: "帳號",
  },
  stats: {
    audio: { detail: "今日 {{count}}", label: "音訊" },
    images: { detail: "今日 {{count}}", label: "圖片" },
    text: { detail: "今日 {{count}}", label: "文字" },
    videos: { detail: "今日 {{count}}", label: "影片" },
  },
};
