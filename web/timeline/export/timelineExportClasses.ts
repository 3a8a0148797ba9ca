// The classes of the timeline's modal dialogs, with their stylesheet: a
// dialog that takes a class name from here gets its look with it.

import "./timelineExport.css";

export const TIMELINE_EXPORT_CLASSES = {
  backdrop: "timeline-export-backdrop",
  dialog: "timeline-export-dialog",
  bar: "timeline-export-bar",
  notice: "timeline-export-notice",
  folder: "timeline-export-folder",
  primary: "primary",
} as const;
