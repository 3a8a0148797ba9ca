export { DIALOG_FRAME_CLASSES } from "./dialogFrameClasses";
export { DialogFrame, type DialogFrameProps } from "./DialogFrame";
