// Recording a new key binding in the controls tab. While a row records, every
// key press in the page belongs to the recorder: nothing else, not even the
// dialog's own Escape close, sees it.

import { useCallback, useEffect, useState } from "react";
import type { TextKey } from "../../i18n";
import { useSettingsStore } from "../settings/settingsStore";
import { findShortcutConflict, formatShortcut, shortcutFromKeyEvent } from "../shortcuts/shortcuts";

/** A refused binding: kept as data so the message follows a language switch. */
export interface ShortcutConflictMessage {
  shortcut: string;
  commandLabelKey: TextKey;
}

export interface ShortcutRecorder {
  recordingId: string | null;
  message: ShortcutConflictMessage | null;
  /** The row's Edit/Cancel button: starts recording that row, or stops when it already records. */
  toggleRecording(id: string): void;
  /** Ends a recording in progress and clears the message, as Cancel does. */
  stopRecording(): void;
}

export function useShortcutRecorder(active: boolean): ShortcutRecorder {
  const [recordingId, setRecordingId] = useState<string | null>(null);
  const [message, setMessage] = useState<ShortcutConflictMessage | null>(null);

  const stopRecording = useCallback(() => {
    setRecordingId(null);
    setMessage(null);
  }, []);

  const toggleRecording = useCallback((id: string) => {
    setMessage(null);
    setRecordingId((current) => (current === id ? null : id));
  }, []);

  // Closing the dialog ends the recording, however it was closed.
  useEffect(() => {
    if (!active) stopRecording();
  }, [active, stopRecording]);

  useEffect(() => {
    if (!active || recordingId === null) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        stopRecording();
        return;
      }
      const candidate = shortcutFromKeyEvent(event);
      if (candidate === null) return;
      const { shortcuts, setShortcut } = useSettingsStore.getState();
      const conflict = findShortcutConflict(shortcuts, recordingId, candidate);
      if (conflict !== null) {
        setMessage({ shortcut: formatShortcut(candidate), commandLabelKey: conflict.labelKey });
        return;
      }
      setShortcut(recordingId, candidate);
      stopRecording();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [active, recordingId, stopRecording]);

  return { recordingId, message, toggleRecording, stopRecording };
}
