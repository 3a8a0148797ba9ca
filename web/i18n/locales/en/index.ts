// English interface strings of the namespace "settings". Each group lives in
// its own file; adding a group is one export line here (and one in zh-Hant).

export * from "./actions";
export * from "./account";
export * from "./appStatus";
export * from "./appearance";
export * from "./auth";
export * from "./controls";
export * from "./ffmpeg";
export * from "./general";
export * from "./inspector";
export * from "./settingsDialog";
export * from "./layoutDialog";
export * from "./loading";
export * from "./logs";
export * from "./nodeLibrary";
export * from "./nodes";
export * from "./pricing";
export * from "./outputs";
export * from "./projects";
export * from "./statusBar";
export * from "./taskStatus";
export * from "./storage";
export * from "./taskLog";
export * from "./textContextMenu";
export * from "./toolbar";
export * from "./user";
export * from "./versions";
export * from "./workflow";
export * from "./workflowDocs";
export * from "./workspace";
export * from "./workflowCanvas";
export * from "./preview";
export * from "./timeline";
