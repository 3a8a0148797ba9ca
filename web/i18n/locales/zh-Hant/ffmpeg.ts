import type { Mirror } from "../../types";
import type { ffmpeg as en } from "../en/ffmpeg";

export const ffmpeg: Mirror<typeof en> = {
  about:
    "剪輯和匯出影片靠 FFmpeg。它不在 Studio 的安裝檔裡：Studio 只下載一次（{{size}} MB），之後更新 Studio 不會再下載。如果電腦裡已經有 FFmpeg，也可以直接用你的。",
  cancel: "取消",
  change: "變更…",
  checking: "正在檢查這個 FFmpeg…",
  choose: "選擇 ffmpeg…",
  close: "關閉",
  download: "下載（{{size}} MB）",
  downloading: "正在下載 FFmpeg… {{percent}}%",
  found: "這台電腦上的",
  inUse: "使用中",
  none: "尚未設定",
  notNow: "先不要",
  own: "你自己的",
  setUp: "設定…",
  settingsDescription: "時間軸用它讀取、剪輯和匯出影片與聲音。更新 Studio 時不會重新下載。",
  stopping: "正在停止…",
  studio: "Studio 下載的",
  title: "FFmpeg",
  useFound: "用這一個",
  useStudio: "改用 Studio 下載的",
  errors: {
    busy: "FFmpeg 已經在下載了。",
    corrupt: "下載到的檔案不是預期的那一個，請再試一次。",
    failed: "FFmpeg 下載失敗。請確認網路後再試：已經下載的部分會保留。",
    notFfmpeg: "這個檔案不是 FFmpeg。",
    notFound: "找不到這個檔案。",
    unusable: "這個 FFmpeg 做不到時間軸需要的事：版本太舊，或是沒有 H.264、AAC。",
  },
};
