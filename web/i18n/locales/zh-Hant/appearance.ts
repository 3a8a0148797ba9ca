import type { Mirror } from "../../types";
import type { appearance as en } from "../en/appearance";

export const appearance: Mirror<typeof en> = {
  canvasDescription: "節點編輯器的顯示方式",
  canvasTitle: "畫布",
  compactPanels: "精簡面板外框",
  fitOutputThumbnails: "以黑邊顯示完整縮圖",
  nodeLibraryTiles: "以圖塊顯示範例圖片",
  showGrid: "顯示節點畫布格線",
  showMediaPreviewsAtLowZoom: "縮小檢視時仍顯示圖片與影片預覽",
  skinDescription: "桌面工作區的預覽主題",
  skinTitle: "主題",
  snapToGrid: "節點對齊格線",
  studioDark: "Studio Dark",
  graphite: "專業深色",
  neutralLight: "中性淺灰",
  timelineWaveforms: "顯示音訊波形",
};
