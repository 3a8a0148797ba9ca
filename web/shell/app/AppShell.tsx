import { useQuery } from "@tanstack/react-query";
import { Suspense, useCallback, useEffect, useRef, useState } from "react";

import { isDesktopApp } from "../../bridge/host";
import { preloadOtherLanguages } from "../../i18n/i18n";
import { LanguageSync } from "../settings/LanguageSync";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { collectSessionAssets, useStorageSettingsQuery } from "../../session";
import { fetchWorkerStatus } from "../api/workers";
import { LoginScreen } from "../auth/LoginScreen";
import { useAuthStore } from "../auth/authStore";
import { PLACEHOLDER_USER } from "../auth/studioUser";
import { useSettingsStore } from "../settings/settingsStore";
import { AccountArea } from "./AccountArea";
import { useInterfaceScale } from "../chrome/useInterfaceScale";
import type { WorkbenchHandle, WorkbenchMode } from "../workbench";
import { preloadWorkbenchPanels } from "../workbench/panelRegistry";
import { LoadingScreen } from "./LoadingScreen";
import { useOpenWorkflowsStore } from "./openWorkflowsStore";
import { serviceState } from "./serviceState";
import { delay } from "../delay";
import { applicationRun, sharedRestore, type StudioRun } from "./studioRun";
import { checkOnMenuOpen } from "./updateStateStore";
import { StudioFrame } from "./StudioFrame";
import type { StudioServices } from "./studioServices";
import { useStudioActivities } from "./useStudioActivities";
import { useStudioShortcuts } from "./useStudioShortcuts";
import { useQuestion } from "./QuestionDialog";
import { errorText, setStatusLine, statusText, useStatusLineStore } from "./statusLineStore";
import { useWorkspaceAutosave } from "./useWorkspaceAutosave";
import { SETTINGS_OPEN_EVENT, STATUS_MESSAGE_EVENT, openSettings, statusMessageOf } from "./windowEvents";

export type ShellScreen = "booting" | "login" | "workspaceLoading" | "studio";

export const BOOT_MIN_MS = 650;
export const WORKSPACE_LOADING_MIN_MS = 850;
export const WORKER_STATUS_POLL_MS = 5000;

export const WORKER_STATUS_QUERY_KEY = ["worker-status"] as const;

export interface AppShellProps {
  /** Built once by the composition root, and kept: the shell's effects follow its members. */
  services: StudioServices;
  /** The once-per-run markers; one per page unless a caller starts its own. */
  run?: StudioRun;
}

/** Which screen fills the window, and the studio around the panels. */
export function AppShell({ services, run = applicationRun }: AppShellProps) {
  const { t } = useSettingsTranslation();

  const [screen, setScreenState] = useState<ShellScreen>("booting");
  // Steps that finish later compare against the screen of that moment.
  const screenRef = useRef<ShellScreen>(screen);
  const goTo = useCallback((next: ShellScreen) => {
    screenRef.current = next;
    setScreenState(next);
  }, []);

  const statusMessage = useStatusLineStore((state) => state.message);
  const [mode, setMode] = useState<WorkbenchMode>("node");
  const [accountMenuOpen, setAccountMenuOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const workbenchRef = useRef<WorkbenchHandle>(null);

  // The first workflow is made once the strings are ready, before the first frame.
  useState(() => useOpenWorkflowsStore.getState().ensureInitialWorkflow());
  const workflows = useOpenWorkflowsStore((state) => state.workflows);
  const activeWorkflowId = useOpenWorkflowsStore((state) => state.activeWorkflowId);
  const savingWorkflow = useOpenWorkflowsStore((state) => state.savingWorkflow);
  const modifiedWorkflowIds = useOpenWorkflowsStore((state) => state.modifiedWorkflowIds);
  const activeWorkflow = workflows.find((workflow) => workflow.id === activeWorkflowId);

  const authUser = useAuthStore((state) => state.user);
  const authError = useAuthStore((state) => state.error);
  const authLoading = useAuthStore((state) => state.isLoading);
  const clearAuthError = useAuthStore((state) => state.clearError);
  const user = authUser ?? PLACEHOLDER_USER;
  const shortcuts = useSettingsStore((state) => state.shortcuts);

  // ---- listeners of every screen
  const scale = useInterfaceScale();

  useEffect(() => {
    // The webview's own menu offers nothing here; text fields bring their own.
    const suppress = (event: MouseEvent) => event.preventDefault();
    document.addEventListener("contextmenu", suppress);
    return () => document.removeEventListener("contextmenu", suppress);
  }, []);

  useEffect(() => {
    const onStatus = (event: Event) => {
      const message = statusMessageOf(event);
      if (message !== null) setStatusLine(message);
    };
    const onSettingsOpen = () => setSettingsOpen(true);
    window.addEventListener(STATUS_MESSAGE_EVENT, onStatus);
    window.addEventListener(SETTINGS_OPEN_EVENT, onSettingsOpen);
    return () => {
      window.removeEventListener(STATUS_MESSAGE_EVENT, onStatus);
      window.removeEventListener(SETTINGS_OPEN_EVENT, onSettingsOpen);
    };
  }, []);

  // ---- the studio's own parts, the panels' views and the other language,
  // fetched once the first frame is up, so that they neither delay it nor
  // keep the studio (or a language switch) waiting later
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        for (const preload of [services.frame.preload, preloadWorkbenchPanels, preloadOtherLanguages]) {
          void preload().catch(() => undefined);
        }
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [services.frame]);

  // ---- boot: the sign-in check, shown for at least 650 ms
  useEffect(() => {
    let cancelled = false;
    void Promise.all([useAuthStore.getState().initializeSession(), delay(BOOT_MIN_MS)]).then(([signedIn]) => {
      if (cancelled || screenRef.current !== "booting") return;
      goTo(signedIn ? "workspaceLoading" : "login");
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
    void (async () => {
      const [session] = await Promise.all([
        sharedRestore(run, () => services.session.restoreWorkspaceSession()),
        delay(WORKSPACE_LOADING_MIN_MS),
      ]);
      if (!isCurrent()) return;
      if (!run.restoreApplied) {
        if (session !== null) {
          services.outputs.addRestoredOutputs(session.assets);
          services.session.applySession(session);
          run.sessionRestored = true;
        } else if (isDesktopApp() && services.session.reopenLastWorkflow !== null) {
          try {
            await services.session.reopenLastWorkflow(isCurrent);
          } catch (error) {
            console.warn("[WorkspaceSession] Previous workflow file could not be opened", error);
          }
        }
        run.restoreApplied = true;
      }
      if (!isCurrent()) return;
      goTo("studio");
      setStatusLine(statusText(run.sessionRestored ? "appStatus.workflow.sessionRestored" : "appStatus.workspace.loaded"));
    })();
    return () => {
      cancelled = true;
    };
  }, [screen, run, services, goTo]);

  const inStudio = screen === "studio";

  // ---- server state of the studio
  const workers = useQuery({
    queryKey: WORKER_STATUS_QUERY_KEY,
    queryFn: fetchWorkerStatus,
    enabled: inStudio,
    refetchInterval: inStudio ? WORKER_STATUS_POLL_MS : false,
  });
  // Shared with the Storage tab, whose saves replace the cached value.
  const storageSettings = useStorageSettingsQuery(inStudio);
  const service = serviceState(workers.data, workers.isError, t);

  useStudioActivities({
    inStudio,
    services,
    activeWorkflowId,
    activeWorkflowPath: activeWorkflow?.path ?? null,
    activeWorkflowTitle: activeWorkflow?.title ?? "",
    storageSettings: storageSettings.data,
    storageSettingsPending: storageSettings.isPending,
    workerStatus: workers.data,
  });

  useStudioShortcuts({
    enabled: inStudio,
    blocked: settingsOpen || savingWorkflow,
    bindings: shortcuts,
    workflow: services.workflow,
  });

  // ---- the session file, and the window close that flushes it
  const getSession = () =>
    collectSessionAssets(
      services.session.collectOpenWorkflows(),
      useOpenWorkflowsStore.getState().activeWorkflowId,
      services.outputs.records.getSnapshot(),
    );
  const onSessionSaveFailed = (error: unknown) => {
    console.error("[WorkspaceSession] Failed to save workspace", error);
    setStatusLine(statusText("appStatus.workflow.sessionSaveFailed"));
  };
  const closeQuestion = useQuestion<"close" | "keep">();
  const closeAnyway = async (error: unknown) =>
    (await closeQuestion.ask({
      title: t("workspace.closeWindow.title"),
      message: t("workspace.closeWindow.message", { error: errorText(error) }),
      choices: [
        { id: "close", label: t("workspace.closeWindow.closeAnyway") },
        { id: "keep", label: t("workspace.closeWindow.keepOpen"), primary: true },
      ],
      dismiss: "keep",
    })) === "close";
  useWorkspaceAutosave(inStudio, getSession, onSessionSaveFailed, services.session, services.outputs.records, closeAnyway);

  // ---- sign-in and sign-out
  const onLogin = useCallback(
    async (email: string, password: string) => {
      setStatusLine(statusText("appStatus.auth.signingIn"));
      const signedIn = await useAuthStore.getState().login(email, password);
      if (!signedIn) {
        setStatusLine(statusText("appStatus.auth.signInFailed"));
      } else if (screenRef.current === "login") {
        goTo("workspaceLoading");
      }
      return signedIn;
    },
    [goTo],
  );

  const onLogout = () => {
    useAuthStore.getState().logout();
    setAccountMenuOpen(false);
    setSettingsOpen(false);
    setStatusLine(statusText("appStatus.auth.signedOut"));
    goTo("login");
  };

  // ---- account menu
  const toggleAccountMenu = () => {
    const opening = !accountMenuOpen;
    setAccountMenuOpen(opening);
    if (opening && services.updates !== null) checkOnMenuOpen(services.updates);
  };

  return (
    <>
      <LanguageSync />
      {screen === "booting" ? <LoadingScreen label={t("loading.bootLabel")} detail={t("loading.bootDetail")} /> : null}
      {screen === "workspaceLoading" ? (
        <LoadingScreen label={t("loading.workspaceLabel")} detail={t("loading.workspaceDetail")} />
      ) : null}
      {screen === "login" ? (
        <LoginScreen error={authError} isLoading={authLoading} onClearError={clearAuthError} onLogin={onLogin} />
      ) : null}
      {inStudio ? (
        // The frame's parts are preloaded by now; should they not be, the
        // studio appears whole once they are, rather than piece by piece.
        <Suspense fallback={null}>
          <StudioFrame
            services={services}
            account={
              <AccountArea
                user={user}
                open={accountMenuOpen}
                onToggle={toggleAccountMenu}
                onClose={() => setAccountMenuOpen(false)}
                onRecharge={() => {
                  setStatusLine(statusText("account.status.rechargeRequested"));
                  setAccountMenuOpen(false);
                }}
                onOpenSettings={() => {
                  setStatusLine(statusText("account.status.settingsOpened"));
                  setAccountMenuOpen(false);
                  openSettings();
                }}
                onLogout={onLogout}
                updates={services.updates}
              />
            }
            mode={mode}
            onModeChange={setMode}
            workflows={workflows}
            activeWorkflowId={activeWorkflowId}
            modifiedWorkflowIds={modifiedWorkflowIds}
            workbenchRef={workbenchRef}
            statusMessage={statusMessage}
            service={service}
            scale={scale}
            settingsOpen={settingsOpen}
            onCloseSettings={() => setSettingsOpen(false)}
            user={user}
            savingWorkflow={savingWorkflow}
          />
          {closeQuestion.dialog}
        </Suspense>
      ) : null}
    </>
  );
}
