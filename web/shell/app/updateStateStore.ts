// Where the self-update stands, as the account menu shows it, and the two
// steps the menu runs: a check, and the install of a found update.

import { create } from "zustand";

import type { Translate } from "../../i18n";
import type { UpdateService } from "./studioServices";
import { errorText, setStatusLine, statusText } from "./statusLineStore";

export type UpdateStatus =
  | "idle"
  | "checking"
  | "unsupported"
  | "up-to-date"
  | "available"
  | "downloading"
  | "installing"
  | "error";

export interface UpdateState {
  status: UpdateStatus;
  currentVersion: string | null;
  version: string | null;
  update: unknown;
  /** Download percentage, null while the size is unknown. */
  percentage: number | null;
  error: string | null;
}

export const INITIAL_UPDATE_STATE: UpdateState = {
  status: "idle",
  currentVersion: null,
  version: null,
  update: null,
  percentage: null,
  error: null,
};

export const useUpdateStateStore = create<UpdateState>()(() => ({ ...INITIAL_UPDATE_STATE }));

const set = (patch: Partial<UpdateState>) => useUpdateStateStore.setState(patch);

export function isUpdateBusy(status: UpdateStatus): boolean {
  return status === "checking" || status === "downloading" || status === "installing";
}

const progressText = (percentage: number | null): string => (percentage === null ? "" : `${percentage}%`);

export async function runUpdateCheck(service: UpdateService): Promise<void> {
  set({ status: "checking", error: null });
  setStatusLine(statusText("appStatus.update.checking"));
  try {
    const answer = await service.checkForUpdate();
    if (answer.status === "unsupported") {
      set({ status: "unsupported" });
      setStatusLine(statusText("appStatus.update.unsupported"));
    } else if (answer.status === "up-to-date") {
      set({ status: "up-to-date", currentVersion: answer.currentVersion });
      setStatusLine(statusText("appStatus.update.upToDate", { currentVersion: answer.currentVersion }));
    } else {
      set({ status: "available", currentVersion: answer.currentVersion, version: answer.version, update: answer.update });
      setStatusLine(statusText("appStatus.update.available", { version: answer.version }));
    }
  } catch (error) {
    console.error("[Updater] Check failed", error);
    set({ status: "error", error: errorText(error) });
    setStatusLine(statusText("appStatus.update.failed"));
  }
}

/** Opening the account menu checks, unless a check or install runs or an update waits to be installed. */
export function checkOnMenuOpen(service: UpdateService): void {
  const { status } = useUpdateStateStore.getState();
  if (status !== "available" && !isUpdateBusy(status)) void runUpdateCheck(service);
}

/** The menu entry: installs a found update, otherwise checks; nothing while busy. */
export async function runUpdateAction(service: UpdateService): Promise<void> {
  const state = useUpdateStateStore.getState();
  if (isUpdateBusy(state.status)) return;
  if (state.status !== "available") {
    await runUpdateCheck(service);
    return;
  }
  const version = state.version ?? "";
  // Nothing is known of the download until its first event.
  set({ status: "downloading", percentage: null });
  setStatusLine(statusText("appStatus.update.downloading", { progress: progressText(null) }));
  try {
    await service.installStudioUpdate(
      state.update,
      () => {
        set({ status: "installing" });
        setStatusLine(statusText("appStatus.update.installing", { version }));
      },
      ({ percentage }) => {
        set({ percentage });
        setStatusLine(statusText("appStatus.update.downloading", { progress: progressText(percentage) }));
      },
    );
  } catch (error) {
    console.error("[Updater] Install failed", error);
    // The install closed the update, so the next press checks afresh.
    set({ status: "error", error: errorText(error), update: null });
    setStatusLine(statusText("appStatus.update.failed"));
  }
}

/** The entry's label and status line in the current language. */
export function updateEntryTexts(state: UpdateState, t: Translate) {
  let label: string;
  switch (state.status) {
    case "checking":
      label = t("account.update.checking");
      break;
    case "downloading":
      label = t("account.update.downloading", { progress: progressText(state.percentage) });
      break;
    case "installing":
      label = t("account.update.installing");
      break;
    case "available":
      label = t("account.update.install");
      break;
    default:
      label = t("account.update.check");
  }
  let line: string | null = null;
  if (state.status === "available") {
    line = t("account.update.available", { version: state.version ?? "", currentVersion: state.currentVersion ?? "" });
  } else if (state.status === "up-to-date") {
    line = t("account.update.upToDate", { currentVersion: state.currentVersion ?? "" });
  } else if (state.status === "unsupported") {
    line = t("account.update.unsupported");
  } else if (state.status === "error") {
    line = state.error;
  }
  return { label, line };
}
