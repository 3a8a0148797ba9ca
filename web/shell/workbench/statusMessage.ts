// The studio's status line listens to this window event on every screen;
// the workbench and its commands report their outcome through it.

export { STATUS_MESSAGE_EVENT, postStatusMessage as reportStatus } from "../app/windowEvents";
