// The timeline's keys. Undo, redo, split, group and delete work wherever the
// focus is (outside text entry); Q, W and Ctrl+A only after a press in the
// timeline or the preview, where those letters cannot mean anything else.

import { useEffect } from "react";

import { isTextEntryTarget } from "../../shell";
import { lastPressWasInTimeline } from "../lastPress";
import { timelineOutputs, timelinePorts } from "../ports";
import { useTimelineStore } from "../timelineStore";
import { deleteAfterPlayhead, deleteBeforePlayhead, runGroupAction, selectAllClips, splitAtPlayhead } from "./commands";

export function clearOtherSelections(): void {
  timelineOutputs().select(null);
  timelinePorts.current().clearGraphSelection();
}

function handleKey(event: KeyboardEvent): boolean {
  const store = useTimelineStore.getState();
  const mod = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (mod && key === "z") {
    if (event.shiftKey) store.redo();
    else store.undo();
    return true;
  }
  if (mod && key === "y") return (store.redo(), true);
  if (mod && key === "b") return (splitAtPlayhead(), true);
  if (mod && key === "g") return (runGroupAction(event.shiftKey ? "ungroup" : "group"), true);
  if ((event.key === "Delete" || event.key === "Backspace") && !mod && store.selectedClipIds.length > 0) {
    store.removeClips(store.selectedClipIds);
    return true;
  }
  if (!lastPressWasInTimeline()) return false;
  if (mod && key === "a" && !event.altKey) {
    selectAllClips();
    clearOtherSelections();
    return true;
  }
  if (mod || event.altKey) return false;
  if (key === "q") return (deleteBeforePlayhead(), true);
  if (key === "w") return (deleteAfterPlayhead(), true);
  return false;
}

export function useTimelineKeyboard(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isTextEntryTarget(event.target)) return;
      if (handleKey(event)) event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
