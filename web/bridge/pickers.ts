// File, folder and save pickers: the shell's native dialogs, with browser
// means outside the desktop application. Captions here are fixed English;
// callers pass localized titles where they have them.

import { isDesktopApp, showOpenDialog, showSaveDialog, type DialogFilter } from "./host";
import {
  forceExtension,
  lastPathSegment,
  outputFileType,
  sanitizeFileName,
  workflowFileName,
} from "./paths";
import type { MediaKind, PickedMediaFile } from "./types";

export const DESKTOP_APP_REQUIRED = "DESKTOP_APP_REQUIRED";
export const DEFAULT_FOLDER_PICKER_TITLE = "Select Folder";
export const DEFAULT_LAYOUT_FILE_NAME = "ZUVI Studio Layout";

const WORKFLOW_FILTER: DialogFilter = { name: "ZUVI Studio Workflow", extensions: ["zvw"] };

export async function pickWorkflowSavePath(title?: string | null, folder?: string | null): Promise<string | null> {
  if (!isDesktopApp()) {
    throw new Error(DESKTOP_APP_REQUIRED);
  }
  return showSaveDialog({
    defaultPath: workflowFileName(title, folder),
    filters: [WORKFLOW_FILTER],
    title: "Save Workflow",
  });
}

export function pickWorkflowFile(): Promise<string | null> {
  return showOpenDialog({ directory: false, multiple: false, filters: [WORKFLOW_FILTER] });
}

export async function pickFolder(
  title: string = DEFAULT_FOLDER_PICKER_TITLE,
  defaultPath?: string | null,
): Promise<string | null> {
  if (!isDesktopApp()) {
    return null;
  }
  return showOpenDialog({
    directory: true,
    multiple: false,
    filters: [],
    title,
    ...(defaultPath ? { defaultPath } : {}),
  });
}

export async function pickLayoutExportPath(name: string = DEFAULT_LAYOUT_FILE_NAME): Promise<string | null> {
  if (!isDesktopApp()) {
    return null;
  }
  return showSaveDialog({
    defaultPath: `${sanitizeFileName(name)}.zuvilayout`,
    filters: [
      { name: "ZUVI Studio Layout", extensions: ["zuvilayout"] },
      { name: "JSON", extensions: ["json"] },
    ],
    title: "Export Layout",
  });
}

/**
 * Where to save a copy of an output. The output's own extension is kept on
 * whatever the user types, so a PNG never lands under another type's name.
 */
export async function pickOutputSavePath(fileName: string): Promise<string | null> {
  const type = outputFileType(fileName);
  const defaultPath = forceExtension(sanitizeFileName(fileName), type);
  if (!isDesktopApp()) {
    return defaultPath;
  }
  const chosen = await showSaveDialog({
    defaultPath,
    filters: type === null ? [] : [{ name: type.label, extensions: [type.extension] }],
    title: "Save Output",
  });
  return chosen === null ? null : forceExtension(chosen, type);
}

/**
 * A user's own FFmpeg. Linux executables carry no extension, so the dialog
 * offers every file rather than an "exe" filter.
 */
export function pickFfmpegExecutable(title?: string | null): Promise<string | null> {
  return showOpenDialog({
    directory: false,
    multiple: false,
    filters: [],
    ...(title ? { title } : {}),
  });
}

interface MediaPickerKind {
  filterName: string;
  extensions: string[];
  title: string;
  accept: string;
  fallbackType: string;
}

export const MEDIA_PICKER_KINDS: Readonly<Record<MediaKind, MediaPickerKind>> = {
  image: {
    filterName: "Images",
    extensions: ["png", "jpg", "jpeg", "webp", "gif", "bmp"],
    title: "Select Image",
    accept: "image/*",
    fallbackType: "image/png",
  },
  video: {
    filterName: "Videos",
    extensions: ["mp4", "mov", "webm", "mkv", "avi", "m4v"],
    title: "Select Video",
    accept: "video/*",
    fallbackType: "video/mp4",
  },
  audio: {
    filterName: "Audio",
    extensions: ["mp3", "m4a", "wav", "flac", "ogg", "aac"],
    title: "Select Audio",
    accept: "audio/*",
    fallbackType: "audio/mpeg",
  },
  text: {
    filterName: "Text",
    extensions: ["txt", "md", "srt", "vtt", "json", "csv"],
    title: "Select Text",
    accept: "text/plain,.txt,.md,.srt,.vtt,.json,.csv",
    fallbackType: "text/plain",
  },
};

export async function pickMediaFile(kind: MediaKind): Promise<PickedMediaFile | null> {
  const picker = MEDIA_PICKER_KINDS[kind];
  if (isDesktopApp()) {
    const path = await showOpenDialog({
      directory: false,
      multiple: false,
      filters: [{ name: picker.filterName, extensions: picker.extensions }],
      title: picker.title,
    });
    return path === null ? null : { name: lastPathSegment(path), sourcePath: path };
  }
  return pickBrowserFile(picker);
}

function pickBrowserFile(picker: MediaPickerKind): Promise<PickedMediaFile | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = picker.accept;
    input.addEventListener("cancel", () => resolve(null), { once: true });
    input.addEventListener(
      "change",
      () => {
        const file = input.files?.[0];
        if (file === undefined) {
          resolve(null);
          return;
        }
        file.arrayBuffer().then(
          (buffer) => {
            const bytes = new Uint8Array(buffer);
            const type = file.type.length > 0 ? file.type : picker.fallbackType;
            resolve({ bytes, name: file.name, previewUrl: URL.createObjectURL(new Blob([buffer], { type })) });
          },
          () => resolve(null),
        );
      },
      { once: true },
    );
    input.click();
  });
}
