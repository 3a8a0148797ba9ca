export { DIALOG_FRAME_CLASSES } from "./dialogFrameClasses";
export { DialogFrame, type DialogFrameProps } from "./DialogFrame";
export { DialogProgress, progressPercent, type DialogProgressProps } from "./DialogProgress";
export { raisedFraction } from "./progressFraction";
