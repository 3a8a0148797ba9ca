// The classes of the studio's modal dialogs, with their stylesheet: a
// dialog that takes a class name from here gets its look with it.

import "./dialogFrame.css";

export const DIALOG_FRAME_CLASSES = {
  backdrop: "timeline-export-backdrop",
  dialog: "timeline-export-dialog",
  bar: "timeline-export-bar",
  notice: "timeline-export-notice",
  folder: "timeline-export-folder",
  primary: "primary",
} as const;
