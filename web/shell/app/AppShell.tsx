import { useQuery } from "@tanstack/react-query";
import { Suspense, useCallback, useRef, useState } from "react";

import { LanguageSync } from "../settings/LanguageSync";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { useStorageSettingsQuery } from "../../session";
import { fetchWorkerStatus } from "../api/workers";
import { LoginScreen } from "../auth/LoginScreen";
import { useAuthStore } from "../auth/authStore";
import { PLACEHOLDER_USER } from "../auth/studioUser";
import { useSettingsStore } from "../settings/settingsStore";
import { AccountArea, type AccountUser } from "./AccountArea";
import { useInterfaceScale } from "../chrome/useInterfaceScale";
import type { WorkbenchHandle, WorkbenchMode } from "../workbench";
import { LoadingScreen } from "./LoadingScreen";
import { useOpenWorkflowsStore } from "./openWorkflowsStore";
import { serviceState } from "./serviceState";
import { applicationRun, type StudioRun } from "./studioRun";
import { checkOnMenuOpen } from "./updateStateStore";
import { StudioFrame } from "./StudioFrame";
import type { StudioServices } from "./studioServices";
import { useSessionPersistence } from "./useSessionPersistence";
import { useShellListeners } from "./useShellListeners";
import { useShellScreen, type ShellScreen } from "./useShellScreen";
import { useStudioActivities } from "./useStudioActivities";
import { useStudioShortcuts } from "./useStudioShortcuts";
import { setStatusLine, statusText, useStatusLineStore } from "./statusLineStore";
import { openSettings } from "./windowEvents";

export type { ShellScreen } from "./useShellScreen";
export { BOOT_MIN_MS, WORKSPACE_LOADING_MIN_MS } from "./workspaceLoading";
export const WORKER_STATUS_POLL_MS = 5000;

export const WORKER_STATUS_QUERY_KEY = ["worker-status"] as const;

export interface AppShellProps {
  /** Built once by the composition root, and kept: the shell's effects follow its members. */
  services: StudioServices;
  /** The once-per-run markers; one per page unless a caller starts its own. */
  run?: StudioRun;
}

/** The workers' state while the studio shows, and what the studio's activities follow. */
function useStudioState(inStudio: boolean, services: StudioServices, blocked: boolean) {
  const { t } = useSettingsTranslation();
  const workflows = useOpenWorkflowsStore((state) => state.workflows);
  const activeWorkflowId = useOpenWorkflowsStore((state) => state.activeWorkflowId);
  const savingWorkflow = useOpenWorkflowsStore((state) => state.savingWorkflow);
  const modifiedWorkflowIds = useOpenWorkflowsStore((state) => state.modifiedWorkflowIds);
  const shortcuts = useSettingsStore((state) => state.shortcuts);
  const activeWorkflow = workflows.find((workflow) => workflow.id === activeWorkflowId);

  const workers = useQuery({
    queryKey: WORKER_STATUS_QUERY_KEY,
    queryFn: fetchWorkerStatus,
    enabled: inStudio,
    refetchInterval: inStudio ? WORKER_STATUS_POLL_MS : false,
  });
  // Shared with the Storage tab, whose saves replace the cached value.
  const storageSettings = useStorageSettingsQuery(inStudio);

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
    blocked: blocked || savingWorkflow,
    bindings: shortcuts,
    workflow: services.workflow,
  });

  const service = serviceState(workers.data, workers.isError, t);
  return { workflows, activeWorkflowId, savingWorkflow, modifiedWorkflowIds, service };
}

/** Signing in moves on to the workspace only from the sign-in screen; signing out closes what the user had open. */
function useSignIn(screenRef: { readonly current: ShellScreen }, goTo: (next: ShellScreen) => void, closeMenus: () => void) {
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
    [screenRef, goTo],
  );
  const onLogout = () => {
    useAuthStore.getState().logout();
    closeMenus();
    setStatusLine(statusText("appStatus.auth.signedOut"));
    goTo("login");
  };
  return { onLogin, onLogout };
}

interface StudioAccountProps {
  user: AccountUser;
  updates: StudioServices["updates"];
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onLogout: () => void;
}

/** The account menu; opening it looks for an update. */
function StudioAccount({ user, updates, open, onOpenChange, onLogout }: StudioAccountProps) {
  return (
    <AccountArea
      user={user}
      open={open}
      onToggle={() => {
        onOpenChange(!open);
        if (!open && updates !== null) checkOnMenuOpen(updates);
      }}
      onClose={() => onOpenChange(false)}
      onRecharge={() => {
        setStatusLine(statusText("account.status.rechargeRequested"));
        onOpenChange(false);
      }}
      onOpenSettings={() => {
        setStatusLine(statusText("account.status.settingsOpened"));
        onOpenChange(false);
        openSettings();
      }}
      onLogout={onLogout}
      updates={updates}
    />
  );
}

/** Which screen fills the window, and the studio around the panels. */
export function AppShell({ services, run = applicationRun }: AppShellProps) {
  const { t } = useSettingsTranslation();
  // The first workflow is made once the strings are ready, before the first frame.
  useState(() => useOpenWorkflowsStore.getState().ensureInitialWorkflow());
  const { screen, screenRef, goTo } = useShellScreen(services, run);
  const inStudio = screen === "studio";

  const statusMessage = useStatusLineStore((state) => state.message);
  const [mode, setMode] = useState<WorkbenchMode>("node");
  const [accountMenuOpen, setAccountMenuOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const workbenchRef = useRef<WorkbenchHandle>(null);
  const authUser = useAuthStore((state) => state.user);
  const authError = useAuthStore((state) => state.error);
  const authLoading = useAuthStore((state) => state.isLoading);
  const clearAuthError = useAuthStore((state) => state.clearError);
  const user = authUser ?? PLACEHOLDER_USER;

  const scale = useInterfaceScale();
  useShellListeners(services.frame, useCallback(() => setSettingsOpen(true), []));
  const { workflows, activeWorkflowId, savingWorkflow, modifiedWorkflowIds, service } = useStudioState(inStudio, services, settingsOpen);
  const closeDialog = useSessionPersistence(inStudio, services, () => workbenchRef.current?.flushPendingWrites());
  const { onLogin, onLogout } = useSignIn(screenRef, goTo, () => {
    setAccountMenuOpen(false);
    setSettingsOpen(false);
  });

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
              <StudioAccount user={user} updates={services.updates} open={accountMenuOpen} onOpenChange={setAccountMenuOpen} onLogout={onLogout} />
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
          {closeDialog}
        </Suspense>
      ) : null}
    </>
  );
}
