// Which screen fills the window: the boot's sign-in check, then sign-in or
// the workspace loading, then the studio. Steps that finish later compare
// against the screen of that moment, so a screen left meanwhile stays left.

import { useCallback, useEffect, useRef, useState } from "react";

import { delay } from "../delay";
import { useAuthStore } from "../auth/authStore";
import { setStatusLine } from "./statusLineStore";
import type { StudioRun } from "./studioRun";
import type { StudioServices } from "./studioServices";
import { BOOT_MIN_MS, loadWorkspace, screenAfterBoot, takeLoadedStatus } from "./workspaceLoading";

export type ShellScreen = "booting" | "login" | "workspaceLoading" | "studio";

export function useShellScreen(services: StudioServices, run: StudioRun) {
  const [screen, setScreenState] = useState<ShellScreen>("booting");
  const screenRef = useRef<ShellScreen>(screen);
  const goTo = useCallback((next: ShellScreen) => {
    screenRef.current = next;
    setScreenState(next);
  }, []);

  // ---- boot: the sign-in check, shown for at least 650 ms
  useEffect(() => {
    let cancelled = false;
    void Promise.all([useAuthStore.getState().initializeSession(), delay(BOOT_MIN_MS)]).then(([signedIn]) => {
      if (cancelled || screenRef.current !== "booting") return;
      goTo(screenAfterBoot(signedIn));
    });
    return () => {
      cancelled = true;
    };
  }, [goTo]);

  // ---- workspace loading: the restore once per run, the screen for at least 850 ms on every pass
  useEffect(() => {
    if (screen !== "workspaceLoading") return undefined;
    let cancelled = false;
    const isCurrent = () => !cancelled && screenRef.current === "workspaceLoading";
    void loadWorkspace(run, services, isCurrent).then((current) => {
      if (!current) return;
      goTo("studio");
      setStatusLine(takeLoadedStatus(run));
    });
    return () => {
      cancelled = true;
    };
  }, [screen, run, services, goTo]);

  return { screen, screenRef, goTo };
}
