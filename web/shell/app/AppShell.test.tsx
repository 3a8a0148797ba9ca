import { QueryClientProvider, notifyManager } from "@tanstack/react-query";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { create } from "zustand";

import { i18n } from "../../i18n/i18n";
import { useAuthStore } from "../auth/authStore";
import { useSettingsStore } from "../settings/settingsStore";
import type { StudioUser } from "../auth/studioUser";
import { DEFAULT_STORAGE_SETTINGS } from "../../session/testing/storageSettings";
import type { StoppedWork } from "../../bridge";
import { deferred } from "../../test/deferred";
import { installHostMock, type HostMock } from "../../test/hostMock";
import { AppShell } from "./AppShell";
import { DIALOG_FRAME_CLASSES } from "../dialogFrame";
import type { SettingsDialogProps } from "../settingsDialog";
import type { WorkbenchProps } from "../workbench";
import { useOpenWorkflowsStore, type OpenWorkflow } from "./openWorkflowsStore";
import { createStudioQueryClient } from "./queryClient";
import { INITIAL_STATUS_MESSAGE, setStatusLine, statusText, useStatusLineStore } from "./statusLineStore";
import { currentStatusLine, recordStatusLines } from "./testing/statusLines";
import { createStudioRun } from "./studioRun";
import { defaultStudioServices } from "./defaultStudioServices";
import { CLOSE_WRITE_WAIT_MS } from "./useWorkspaceAutosave";
import type { RunLogEntry, StudioOutput, StudioServices } from "./studioServices";
import { workflowStandIn } from "./testing/workflowStandIn";
import { INITIAL_UPDATE_STATE, useUpdateStateStore } from "./updateStateStore";
import { postStatusMessage } from "./windowEvents";

const DEMO_USER: StudioUser = {
  adminRole: null,
  avatar: "",
  credits: 2480,
  email: "demo@zuvi.studio",
  id: 1001,
  initials: "DC",
  name: "Demo Creator",
};

const SESSION_TEXT = JSON.stringify({
  kind: "zuvi-studio.workspace-session",
  schemaVersion: "1.0",
  activeWorkflowId: "workflow-b",
  workflows: [
    { graph: null, id: "workflow-a", path: "/home/ana/a/a.zvw", timeline: null, title: "Alpha" },
    { graph: null, id: "workflow-b", path: null, timeline: null, title: "Beta", storagePath: "/drafts/b/b.zvw" },
  ],
  assets: [],
});

const originalAuth = { ...useAuthStore.getState() };
const originalWorkflows = { ...useOpenWorkflowsStore.getState() };
const originalSettings = { ...useSettingsStore.getState() };

// The query cache hands results to components through a zero-delay timer,
// which the fake clock would hold back; hand them over at once instead.
notifyManager.setScheduler((callback) => queueMicrotask(callback));

/**
 * Moves the fake clock, then lets replies that settle outside the timers
 * (response bodies) arrive and React commit what they changed. A screen that
 * changes inside one call starts its own timers only at the end of it, so
 * tests advance to each screen change separately.
 */
async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  for (let round = 0; round < 3; round += 1) await settleOnce();
}

async function settleOnce(): Promise<void> {
  await act(async () => {
    await new Promise((resolve) => setImmediate(resolve));
    await vi.advanceTimersByTimeAsync(0);
  });
}

/** Lets pending replies arrive, without moving the clock, until `check` holds. */
async function settleUntil(check: () => boolean, what: string): Promise<void> {
  for (let round = 0; round < 100; round += 1) {
    if (check()) return;
    await settleOnce();
  }
  throw new Error(`never became true: ${what}`);
}

const serviceElement = () => document.querySelector(".status-service");
const serviceIs = (state: string) => () => serviceElement()?.classList.contains(state) === true;

/** Which of the four screens fills the window. */
function currentScreen(): string {
  if (document.querySelector(".studio-shell")) return "studio";
  if (document.querySelector(".login-panel")) return "login";
  const stage = document.querySelector(".loading-stage");
  if (stage?.getAttribute("aria-label") === "Starting workspace") return "booting";
  if (stage?.getAttribute("aria-label") === "Loading workspace") return "workspaceLoading";
  return "none";
}

interface ShellOptions {
  /** The sign-in check; resolves after `checkMs` with `signedIn`. */
  checkMs?: number;
  signedIn?: boolean;
  services?: Partial<StudioServices>;
  /** The window loaded the page again after its page process stopped, and what it stopped with it. */
  reloadedAfterCrash?: StoppedWork | null;
}

function workerReply(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

let host: HostMock;
let fetchSpy: ReturnType<typeof vi.spyOn>;
let settingsDialogProps: SettingsDialogProps[];

function SettingsDialogProbe(props: SettingsDialogProps) {
  settingsDialogProps.push(props);
  return props.open ? <div role="dialog" aria-label="settings probe" /> : null;
}

/** The docking workbench needs layout measurements that jsdom lacks; this shows its inputs. */
function WorkbenchProbe({ workflows, activeWorkflowId, onSelectWorkflow, onCloseWorkflow }: WorkbenchProps) {
  return (
    <section className="workspace-layout">
      {workflows.map((workflow) => (
        <span key={workflow.id} className={workflow.id === activeWorkflowId ? "tab active" : "tab"}>
          <button type="button" onClick={() => onSelectWorkflow(workflow.id)}>
            {workflow.title}
          </button>
          <button type="button" aria-label={`Close ${workflow.title}`} onClick={() => onCloseWorkflow(workflow.id)} />
        </span>
      ))}
    </section>
  );
}

function renderShell({ checkMs = 10, signedIn = true, services = {}, reloadedAfterCrash = null }: ShellOptions = {}) {
  useAuthStore.setState({
    initializeSession: vi.fn(async () => {
      await new Promise((resolve) => setTimeout(resolve, checkMs));
      if (signedIn) useAuthStore.setState({ user: DEMO_USER, isAuthenticated: true });
      return signedIn;
    }),
    login: vi.fn(async (email: string, password: string) => {
      if (password !== "zuvi-demo") {
        useAuthStore.setState({ error: "Invalid email or password" });
        return false;
      }
      useAuthStore.setState({ user: { ...DEMO_USER, email }, isAuthenticated: true });
      return true;
    }),
  });
  const client = createStudioQueryClient();
  const run = createStudioRun(reloadedAfterCrash);
  const defaults = defaultStudioServices();
  const view = render(
    <QueryClientProvider client={client}>
      <AppShell run={run} services={{ ...defaults, frame: { ...defaults.frame, Workbench: WorkbenchProbe, SettingsDialog: SettingsDialogProbe }, ...services }} />
    </QueryClientProvider>,
  );
  return { view, client, run };
}

/** From a fresh start, signed in, to the studio. */
async function reachStudio(options: ShellOptions = {}) {
  const shell = renderShell(options);
  await advance(650);
  expect(currentScreen()).toBe("workspaceLoading");
  await advance(850);
  expect(currentScreen()).toBe("studio");
  return shell;
}

async function signOut() {
  fireEvent.click(screen.getByRole("button", { name: "Account menu" }));
  fireEvent.click(screen.getByRole("menuitem", { name: "Log Out" }));
  await advance(0);
}

async function signInThroughForm(password = "zuvi-demo") {
  fireEvent.change(screen.getByLabelText("Email"), { target: { value: "demo@zuvi.studio" } });
  fireEvent.change(screen.getByLabelText("Password"), { target: { value: password } });
  fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
  await advance(0);
}

const status = currentStatusLine;

// The studio frame's parts load in a chunk of their own; the window preloads
// them during the boot screen, and so do the tests, before the fake clock.
beforeAll(() => defaultStudioServices().frame.preload());

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  host = installHostMock();
  host.reply("read_workspace_session", null);
  fetchSpy = vi.spyOn(globalThis, "fetch").mockImplementation(async () =>
    workerReply({ availableByExecutorKind: { zuviTask: 1 }, availableCount: 1, onlineCount: 2 }),
  );
  settingsDialogProps = [];
  useUpdateStateStore.setState(INITIAL_UPDATE_STATE);
  useStatusLineStore.setState({ message: INITIAL_STATUS_MESSAGE });
  useAuthStore.setState({ ...originalAuth, user: null, isAuthenticated: false, error: null, isLoading: false });
  useOpenWorkflowsStore.setState({ ...originalWorkflows, workflows: [], draftPaths: {}, savingWorkflow: false, modifiedWorkflowIds: [] });
});

afterEach(() => {
  vi.useRealTimers();
  useAuthStore.setState(originalAuth);
  useSettingsStore.setState(originalSettings);
});

describe("start-up screens", () => {
  it.each([
    { checkMs: 10, signedIn: true, leavesAt: 650, next: "workspaceLoading" },
    { checkMs: 10, signedIn: false, leavesAt: 650, next: "login" },
    { checkMs: 2000, signedIn: true, leavesAt: 2000, next: "workspaceLoading" },
  ])("a sign-in check of $checkMs ms shows the boot screen until $leavesAt ms, then $next", async ({ checkMs, signedIn, leavesAt, next }) => {
    renderShell({ checkMs, signedIn });
    expect(currentScreen()).toBe("booting");
    const main = document.querySelector("main.loading-shell");
    expect(main?.classList.contains("auth-shell")).toBe(true);
    expect(main?.getAttribute("aria-busy")).toBe("true");
    expect(main?.getAttribute("data-zuvi-drag-region")).toBe("deep");
    expect(screen.getByText("Checking session...")).toBeTruthy();

    await advance(leavesAt - 1);
    expect(currentScreen()).toBe("booting");
    await advance(1);
    expect(currentScreen()).toBe(next);
  });

  it("fetches the studio frame's parts once, after the boot screen's first frame", async () => {
    const defaults = defaultStudioServices();
    const preload = vi.fn(() => Promise.resolve());
    const frame = { ...defaults.frame, Workbench: WorkbenchProbe, SettingsDialog: SettingsDialogProbe, preload };
    renderShell({ services: { frame } });
    expect(currentScreen()).toBe("booting");
    expect(preload).not.toHaveBeenCalled();

    // jsdom runs animation frames on a 60 Hz interval, which the fake clock drives.
    await advance(17);
    expect(preload).toHaveBeenCalledTimes(1);
    await advance(650 - 17);
    await advance(850);
    expect(currentScreen()).toBe("studio");
    expect(preload).toHaveBeenCalledTimes(1);
  });

  it("keeps the workspace-loading screen 850 ms on every pass and reads the session only on the first", async () => {
    host.reply("read_workspace_session", SESSION_TEXT);
    await reachStudio();
    expect(status()).toBe("Previous workspace restored");
    const { workflows, activeWorkflowId, draftPaths } = useOpenWorkflowsStore.getState();
    expect(workflows.map((workflow) => workflow.title)).toEqual(["Alpha", "Beta"]);
    expect(activeWorkflowId).toBe("workflow-b");
    expect(draftPaths).toEqual({ "workflow-b": "/drafts/b/b.zvw" });
    expect(screen.getByText("Beta").parentElement?.classList.contains("active")).toBe(true);

    await signOut();
    expect(currentScreen()).toBe("login");
    expect(status()).toBe("Signed out");

    // A different session on disk now: a second pass must not read it.
    host.reply("read_workspace_session", SESSION_TEXT.replace("Alpha", "Changed"));
    await signInThroughForm();
    expect(currentScreen()).toBe("workspaceLoading");
    await advance(849);
    expect(currentScreen()).toBe("workspaceLoading");
    await advance(1);
    expect(currentScreen()).toBe("studio");
    expect(host.callsOf("read_workspace_session")).toHaveLength(1);
    expect(status()).toBe("Previous workspace restored");
    expect(useOpenWorkflowsStore.getState().workflows.map((workflow) => workflow.title)).toEqual(["Alpha", "Beta"]);
  });

  it("says once that the window was reloaded after its page stopped, what it stopped, and that the workspace was restored", async () => {
    host.reply("read_workspace_session", SESSION_TEXT);
    await reachStudio({ reloadedAfterCrash: { timelineExports: 1, mediaDownloads: 2, ffmpegDownloads: 0, updateDownloads: 0 } });
    expect(status()).toBe(
      "The window stopped unexpectedly and was reloaded; the timeline export and 2 media downloads were stopped. Previous workspace restored",
    );
    expect(useOpenWorkflowsStore.getState().activeWorkflowId).toBe("workflow-b");

    // Told once: the studio's next entry reports as it always does.
    await signOut();
    await signInThroughForm();
    await advance(850);
    expect(currentScreen()).toBe("studio");
    expect(status()).toBe("Previous workspace restored");
  });

  it("waits for a slow restore beyond 850 ms, and opens with one blank workflow when the session is unreadable", async () => {
    const reading = deferred<unknown>();
    host.reply("read_workspace_session", () => reading.promise);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    renderShell();
    await advance(650);
    await advance(1500);
    expect(currentScreen()).toBe("workspaceLoading");
    await act(async () => reading.reject("Failed to read workspace session: Is a directory (os error 21)"));
    await advance(0);
    expect(currentScreen()).toBe("studio");
    expect(status()).toBe("Workspace loaded");
    expect(warn).toHaveBeenCalledWith("[WorkspaceSession] Failed to restore workspace", expect.anything());
    expect(useOpenWorkflowsStore.getState().workflows.map((workflow) => workflow.title)).toEqual(["Untitled Workflow"]);
  });

  it("signs in from the login screen, and stays there with the store's error when refused", async () => {
    renderShell({ signedIn: false });
    await advance(650);
    await signInThroughForm("wrong");
    expect(currentScreen()).toBe("login");
    expect(status()).toBe("Sign in failed");
    expect(screen.getByText("Invalid email or password")).toBeTruthy();

    await signInThroughForm();
    expect(currentScreen()).toBe("workspaceLoading");
    expect(status()).toBe("Signing in");
    await advance(850);
    expect(currentScreen()).toBe("studio");
    expect(status()).toBe("Workspace loaded");
  });
});

describe("studio frame", () => {
  it("frames the studio in the current skin and density, and goes inert while a workflow is saved", async () => {
    await reachStudio();
    const shell = document.querySelector("main.studio-shell") as HTMLElement;
    expect(shell.classList.contains("theme-neutral-graphite")).toBe(true);
    expect(shell.classList.contains("density-compact")).toBe(true);
    expect(document.querySelector(".top-bar .top-bar-right .account-summary")).not.toBeNull();
    expect([...shell.children].map((child) => child.className.split(" ")[0])).toEqual(["top-bar", "workspace-layout", "status-bar"]);
    expect(shell.hasAttribute("inert")).toBe(false);

    act(() => useSettingsStore.getState().setAppearanceToggle("compactPanels", false));
    act(() => useSettingsStore.getState().setSkin("neutral-light"));
    act(() => useOpenWorkflowsStore.getState().setSavingWorkflow(true));
    expect(shell.classList.contains("density-compact")).toBe(false);
    expect(shell.classList.contains("theme-neutral-light")).toBe(true);
    expect(shell.hasAttribute("inert")).toBe(true);
    expect(shell.getAttribute("aria-busy")).toBe("true");
  });

  it("hands the tabs to the workflow service, and shows the run log's running tasks", async () => {
    const workflow = workflowStandIn();
    const useRunLog = create<{ entries: RunLogEntry[] }>()(() => ({ entries: [{ status: "processing" }, { status: "completed" }] }));
    await reachStudio({
      services: { workflow, runLog: { getSnapshot: () => useRunLog.getState().entries, subscribe: useRunLog.subscribe } },
    });
    const [only] = useOpenWorkflowsStore.getState().workflows;
    fireEvent.click(screen.getByRole("button", { name: "Untitled Workflow" }));
    expect(workflow.switchWorkflow).toHaveBeenCalledWith(only?.id);
    fireEvent.click(screen.getByRole("button", { name: "Close Untitled Workflow" }));
    expect(workflow.closeWorkflowTab).toHaveBeenCalledWith(only?.id);

    const tasks = () => document.querySelector(".status-bar .status-tasks")?.textContent ?? null;
    expect(tasks()).toBe("1 task running");
    act(() => useRunLog.setState({ entries: [{ status: "completed" }] }));
    expect(tasks()).toBeNull();
  });

  describe("closing a tab with unsaved changes", () => {
    const question = () => screen.queryByRole("alertdialog", { name: 'Save changes to "Untitled Workflow" before closing?' });

    async function askToClose(saved = true) {
      const workflow = workflowStandIn();
      vi.mocked(workflow.hasUnsavedChanges).mockReturnValue(true);
      vi.mocked(workflow.saveWorkflowTab).mockResolvedValue(saved);
      await reachStudio({ services: { workflow } });
      const [only] = useOpenWorkflowsStore.getState().workflows;
      fireEvent.click(screen.getByRole("button", { name: "Close Untitled Workflow" }));
      await advance(0);
      expect(question()).not.toBeNull();
      expect(workflow.hasUnsavedChanges).toHaveBeenCalledWith(only?.id);
      return { workflow, id: only?.id };
    }

    it("keeps everything on Cancel and on Escape", async () => {
      const { workflow } = await askToClose();
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      await advance(0);
      expect(question()).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Close Untitled Workflow" }));
      await advance(0);
      fireEvent.keyDown(window, { key: "Escape" });
      await advance(0);
      expect(question()).toBeNull();
      expect(workflow.saveWorkflowTab).not.toHaveBeenCalled();
      expect(workflow.closeWorkflowTab).not.toHaveBeenCalled();
    });

    it("closes without saving on Don't Save", async () => {
      const { workflow, id } = await askToClose();
      fireEvent.click(screen.getByRole("button", { name: "Don't Save" }));
      await advance(0);
      expect(workflow.saveWorkflowTab).not.toHaveBeenCalled();
      expect(workflow.closeWorkflowTab).toHaveBeenCalledWith(id);
    });

    it.each([
      [true, "closes once saved"],
      [false, "keeps the tab when the save failed or was cancelled"],
    ])("saves on Save and %s", async (saved) => {
      const { workflow, id } = await askToClose(saved);
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      await advance(0);
      expect(workflow.saveWorkflowTab).toHaveBeenCalledWith(id);
      expect(vi.mocked(workflow.closeWorkflowTab).mock.calls).toEqual(saved ? [[id]] : []);
    });
  });

  it("shows the marks of the tabs with unsaved changes", async () => {
    let shown: readonly string[] | undefined;
    function MarkProbe(props: WorkbenchProps) {
      shown = props.modifiedWorkflowIds;
      return <WorkbenchProbe {...props} />;
    }
    const defaults = defaultStudioServices();
    await reachStudio({ services: { frame: { ...defaults.frame, Workbench: MarkProbe, SettingsDialog: SettingsDialogProbe } } });
    expect(shown).toEqual([]);
    const [only] = useOpenWorkflowsStore.getState().workflows;
    act(() => useOpenWorkflowsStore.setState({ modifiedWorkflowIds: [only!.id] }));
    expect(shown).toEqual([only?.id]);
  });

  it("keeps the webview's own context menu away on every screen", async () => {
    renderShell({ signedIn: false });
    expect(fireEvent.contextMenu(document.body)).toBe(false);
    await advance(650);
    expect(fireEvent.contextMenu(screen.getByLabelText("Email"))).toBe(false);
  });
});

describe("window close", () => {
  it("is left to the host on every screen but the studio", async () => {
    renderShell({ signedIn: false });
    const listeners = () => host.listenerCount("window:close-requested");
    expect(listeners()).toBe(0);
    await advance(650);
    expect(currentScreen()).toBe("login");
    expect(listeners()).toBe(0);
    host.emit("window:close-requested");
    await advance(1000);
    expect(host.callsOf("write_workspace_session")).toHaveLength(0);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);

    await signInThroughForm();
    expect(listeners()).toBe(0);
    await advance(850);
    expect(currentScreen()).toBe("studio");
    expect(listeners()).toBe(1);

    // Leaving the studio removes the listener and writes the session once more.
    await signOut();
    expect(listeners()).toBe(0);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
  });

  it("writes the session once and destroys the window once for two quick close requests", async () => {
    await reachStudio();
    const write = deferred<null>();
    host.reply("write_workspace_session", () => write.promise);

    host.emit("window:close-requested");
    host.emit("window:close-requested");
    await advance(0);
    host.emit("window:close-requested");
    await advance(0);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);

    await act(async () => write.resolve(null));
    await advance(0);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(1);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);

    const written = JSON.parse(String(host.lastCall("write_workspace_session").wire?.content)) as Record<string, unknown>;
    const [workflow] = useOpenWorkflowsStore.getState().workflows;
    expect(written).toMatchObject({
      kind: "zuvi-studio.workspace-session",
      schemaVersion: "1.0",
      activeWorkflowId: workflow?.id,
      workflows: [{ id: workflow?.id, title: "Untitled Workflow", path: null, graph: null }],
      assets: [],
    });
  });

  const DISK_FULL = "Failed to write '/home/u/.config/studio.zuvi.desktop': No space left on device (os error 28)";
  const closeQuestion = () => screen.queryByRole("alertdialog", { name: "The workspace could not be saved" });

  it("closes the bound after the request when a session write never answers, says so in the log and writes nothing out of order", async () => {
    await reachStudio();
    await settleUntil(serviceIs("available"), "service available");
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    // The first write hangs (a mount that stopped answering); a change falls due behind it.
    host.reply("write_workspace_session", () => new Promise(() => undefined));
    await advance(600);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    act(() => useOpenWorkflowsStore.setState({ workflows: [{ ...useOpenWorkflowsStore.getState().workflows[0]!, title: "Renamed" }] }));
    await advance(2000);

    host.emit("window:close-requested");
    await advance(CLOSE_WRITE_WAIT_MS - 1);
    host.emit("window:close-requested");
    await advance(0);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
    await advance(1);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(1);
    expect(error).toHaveBeenCalledWith("[WorkspaceSession] The last session write did not finish within 10 s; the window closes without it");
    expect(closeQuestion()).toBeNull();
    // Nothing overtook the write that hangs.
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
  });


  it("keeps the window when the write fails and the user keeps it, says so, and tries again on the next request", async () => {
    await reachStudio();
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.failOnce("write_workspace_session", DISK_FULL);

    host.emit("window:close-requested");
    await advance(0);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
    expect(status()).toBe("Could not save the workspace recovery file. Please save your workflow manually.");
    expect(error).toHaveBeenCalledWith("[WorkspaceSession] Failed to save workspace", expect.stringContaining("os error 28"));
    expect(closeQuestion()?.textContent).toContain(`(${DISK_FULL})`);
    // A request while the question is open neither writes nor closes.
    host.emit("window:close-requested");
    await advance(0);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Keep Open" }));
    await advance(0);
    expect(closeQuestion()).toBeNull();
    expect(currentScreen()).toBe("studio");
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);

    host.emit("window:close-requested");
    await advance(0);
    const writes = host.callsOf("write_workspace_session");
    expect(writes).toHaveLength(2);
    expect(writes[1]?.wire?.content).toBe(writes[0]?.wire?.content);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(1);
  });

  it.each([
    ["en", "The workspace could not be saved", "Close Anyway"],
    ["zh-Hant", "無法儲存工作區", "仍要關閉"],
  ])("closes the window that cannot write its session when the user says so (%s)", async (language, title, answer) => {
    await reachStudio();
    act(() => useSettingsStore.getState().setLanguage(language));
    await advance(0);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.fail("write_workspace_session", DISK_FULL);

    host.emit("window:close-requested");
    await advance(0);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
    // The question wears the shared dialog card, which every skin colours.
    expect(screen.getByRole("alertdialog", { name: title }).classList.contains(DIALOG_FRAME_CLASSES.dialog)).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: answer }));
    await advance(0);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(1);
    act(() => useSettingsStore.getState().setLanguage("en"));
    await advance(0);
  });

  it("takes Escape as keeping the window open", async () => {
    await reachStudio();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.fail("write_workspace_session", DISK_FULL);
    host.emit("window:close-requested");
    await advance(0);
    expect(closeQuestion()).not.toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    await advance(0);
    expect(closeQuestion()).toBeNull();
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
  });

  // One restored tab whose node refers to output "out-1".
  function replyWithSessionReferringToOut1(assets: unknown[]) {
    const graph = { schemaVersion: "1.0", nodes: [{ id: "node-1", run: { status: "completed", outputAssetIds: ["out-1"] } }], edges: [] };
    host.reply(
      "read_workspace_session",
      JSON.stringify({
        ...(JSON.parse(SESSION_TEXT) as object),
        workflows: [{ graph, id: "workflow-a", path: null, timeline: null, title: "Alpha" }],
        activeWorkflowId: "workflow-a",
        assets,
      }),
    );
  }
  const writtenAssets = () =>
    (JSON.parse(String(host.lastCall("write_workspace_session").wire?.content)) as { assets: unknown[] }).assets;

  it("keeps a restored session's outputs without an outputs store and writes the referenced ones back", async () => {
    replyWithSessionReferringToOut1([
      { id: "out-1", name: "one.png", kind: "image" },
      { id: "out-2", name: "two.png", kind: "image" },
    ]);
    await reachStudio();
    await settleUntil(serviceIs("available"), "service available");
    await advance(600);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    expect(writtenAssets()).toEqual([{ id: "out-1", name: "one.png", kind: "image" }]);
  });

  it("writes again 600 ms after the outputs change", async () => {
    replyWithSessionReferringToOut1([]);
    const useOutputs = create<{ outputs: StudioOutput[] }>()(() => ({ outputs: [] }));
    const outputs = {
      records: { getSnapshot: () => useOutputs.getState().outputs, subscribe: useOutputs.subscribe },
      addRestoredOutputs: vi.fn(),
    };
    await reachStudio({ services: { outputs } });
    await settleUntil(serviceIs("available"), "service available");
    await advance(600);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    expect(writtenAssets()).toEqual([]);

    act(() => useOutputs.setState({ outputs: [{ id: "out-1", kind: "video" }] }));
    await advance(599);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    await advance(1);
    expect(host.callsOf("write_workspace_session")).toHaveLength(2);
    expect(writtenAssets()).toEqual([{ id: "out-1", kind: "video" }]);
  });

  it("writes the session 600 ms after entering the studio and not again while nothing changed", async () => {
    await reachStudio();
    // The first worker reply re-renders the studio, which changes nothing in the session.
    await settleUntil(serviceIs("available"), "service available");
    expect(host.callsOf("write_workspace_session")).toHaveLength(0);
    await advance(599);
    expect(host.callsOf("write_workspace_session")).toHaveLength(0);
    await advance(1);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
    postStatusMessage("Something else");
    await advance(600);
    expect(host.callsOf("write_workspace_session")).toHaveLength(1);
  });
});

describe("session autosave", () => {
  const writes = () => host.callsOf("write_workspace_session");
  const writtenTitles = () =>
    writes().map((call) => (JSON.parse(String(call.wire?.content)) as { workflows: { title: string }[] }).workflows.map(({ title }) => title));

  /** The studio, its first session write done, with a count of the session's encodes. */
  async function studioWrittenOnce() {
    const defaults = defaultStudioServices();
    const collect = vi.fn(defaults.session.collectOpenWorkflows);
    await reachStudio({ services: { session: { ...defaults.session, collectOpenWorkflows: collect } } });
    await settleUntil(serviceIs("available"), "service available");
    await advance(600);
    expect(writes()).toHaveLength(1);
    return collect;
  }

  it("neither writes nor encodes the session while status lines stream and nothing in it changes", async () => {
    const collect = await studioWrittenOnce();
    const encodes = collect.mock.calls.length;
    // An update download's progress: a status line every 100 ms for 10 s.
    for (let percent = 0; percent < 100; percent += 1) {
      act(() => postStatusMessage(`Downloading the update: ${percent}%`));
      await advance(100);
    }
    expect(status()).toBe("Downloading the update: 99%");
    await advance(5000);
    expect(collect.mock.calls.length).toBe(encodes);
    expect(writes()).toHaveLength(1);
  });

  it("writes after a change of a tab's title, the active tab or the tab list", async () => {
    await studioWrittenOnce();
    const [first] = useOpenWorkflowsStore.getState().workflows;
    const second: OpenWorkflow = { id: "workflow-second", title: "Second", path: null, graph: null, timeline: null };
    const changes: [string, () => void][] = [
      ["title", () => useOpenWorkflowsStore.setState({ workflows: [{ ...first!, title: "Renamed" }] })],
      ["tab list", () => useOpenWorkflowsStore.setState((state) => ({ workflows: [...state.workflows, second] }))],
      ["active tab", () => useOpenWorkflowsStore.setState({ activeWorkflowId: second.id })],
      ["draft folder", () => useOpenWorkflowsStore.setState({ draftPaths: { [second.id]: "/drafts/second/second.zvw" } })],
    ];
    for (const [what, change] of changes) {
      const before = writes().length;
      act(change);
      await advance(600);
      expect(writes(), what).toHaveLength(before + 1);
    }
    expect(writtenTitles().slice(1)).toEqual([["Renamed"], ["Renamed", "Second"], ["Renamed", "Second"], ["Renamed", "Second"]]);
    const last = JSON.parse(String(writes().at(-1)?.wire?.content)) as { activeWorkflowId: string; workflows: { storagePath?: string }[] };
    expect(last.activeWorkflowId).toBe(second.id);
    expect(last.workflows[1]?.storagePath).toBe("/drafts/second/second.zvw");
  });

  it("tries a failing write again on a growing wait, says so on the status line once, and again after a success", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const DISK_FULL = "No space left on device (os error 28)";
    host.fail("write_workspace_session", DISK_FULL);
    const lines = recordStatusLines();
    const failedLine = "Could not save the workspace recovery file. Please save your workflow manually.";
    await reachStudio();
    await settleUntil(serviceIs("available"), "service available");
    const start = Date.now();
    const tries: number[] = [];
    host.reply("write_workspace_session", () => {
      tries.push(Date.now() - start);
      return Promise.reject(DISK_FULL);
    });
    await advance(61_000);
    // 600 ms after entering the studio, then 2, 4, 8, 16 and 32 s after each failure.
    expect(tries).toEqual([600, 2600, 6600, 14600, 30600]);
    expect(lines.lines.filter((line) => line === failedLine)).toHaveLength(1);
    expect(error).toHaveBeenCalledWith("[WorkspaceSession] Failed to save workspace", DISK_FULL);

    // Room again: the next try writes; a later failure is said again.
    host.reply("write_workspace_session", null);
    await advance(32_000);
    expect(writes()).toHaveLength(6);
    act(() => setStatusLine(statusText("appStatus.workflow.saved")));
    host.fail("write_workspace_session", DISK_FULL);
    act(() => useOpenWorkflowsStore.setState({ workflows: [{ ...useOpenWorkflowsStore.getState().workflows[0]!, title: "Renamed" }] }));
    await advance(600);
    expect(writes()).toHaveLength(7);
    expect(lines.lines.filter((line) => line === failedLine)).toHaveLength(2);
    lines.stop();
  });
});

describe("status line and service state", () => {
  it("takes non-empty status-message events on every screen", async () => {
    renderShell({ signedIn: false });
    await advance(650);
    postStatusMessage("Layout imported: Edit");
    expect(status()).toBe("Layout imported: Edit");
    window.dispatchEvent(new CustomEvent("zuvi-studio:status-message", { detail: { message: "" } }));
    window.dispatchEvent(new CustomEvent("zuvi-studio:status-message", { detail: "not an object" }));
    expect(status()).toBe("Layout imported: Edit");
  });

  it("redraws the status line in a language chosen after it was set, messages posted by key included", async () => {
    await reachStudio();
    const shown = () => document.querySelector(".status-message")?.textContent;
    expect(shown()).toBe("Workspace loaded");
    await act(() => i18n.changeLanguage("zh-Hant"));
    expect(shown()).toBe("已載入工作區");

    // A text posted by key, whose value is itself an interface text, follows the next switch.
    act(() => setStatusLine(statusText("appStatus.layout.builtinLoaded", { name: statusText("workspace.modes.edit.label") })));
    expect(shown()).toBe("已載入內建版面：剪輯");
    await act(() => i18n.changeLanguage("en"));
    expect(shown()).toBe("Built-in layout loaded: Edit");

    // A text from elsewhere (a file's error) is shown as it came, in any language.
    act(() => postStatusMessage("clip.png: Is a directory (os error 21)"));
    await act(() => i18n.changeLanguage("zh-Hant"));
    expect(shown()).toBe("clip.png: Is a directory (os error 21)");
  });

  it("polls the worker status every 5 s only while the studio is shown", async () => {
    const firstReply = deferred<Response>();
    fetchSpy.mockImplementationOnce(() => firstReply.promise);
    renderShell();
    await advance(650);
    await advance(849);
    expect(fetchSpy).not.toHaveBeenCalled();
    await advance(1);
    expect(currentScreen()).toBe("studio");
    expect(serviceIs("connecting")()).toBe(true);
    expect(serviceElement()?.textContent).toBe("Connecting");
    firstReply.resolve(workerReply({ availableByExecutorKind: { zuviTask: 1 }, availableCount: 1, onlineCount: 2 }));
    await settleUntil(serviceIs("available"), "service available");
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    expect(String(fetchSpy.mock.calls[0]?.[0])).toMatch(/\/ai\/tasks\/workers\/status$/);
    expect(serviceElement()?.getAttribute("title")).toBe("GPU 1 / External 0 / 1 of 2 available");

    await advance(4999);
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(fetchSpy).toHaveBeenCalledTimes(2);

    await signOut();
    await advance(20_000);
    expect(fetchSpy).toHaveBeenCalledTimes(2);
  });

  it("shows offline with the unreachable detail once the first request and its one retry have failed", async () => {
    fetchSpy.mockImplementation(async () => workerReply({ error: "down" }, 503));
    await reachStudio();
    await settleUntil(() => fetchSpy.mock.calls.length === 1, "first request");
    await advance(999);
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    expect(serviceIs("connecting")()).toBe(true);
    await advance(1);
    expect(fetchSpy).toHaveBeenCalledTimes(2);
    await settleUntil(serviceIs("offline"), "service offline");
    expect(serviceElement()?.getAttribute("title")).toBe("The generation service is not answering.");
  });
});

describe("studio activities", () => {
  it("refreshes prices on entering the studio, every 60 s and on window focus, and stops on leaving", async () => {
    const refreshPricing = vi.fn();
    await reachStudio({ services: { pricing: { refresh: refreshPricing } } });
    expect(refreshPricing).toHaveBeenCalledTimes(1);
    await advance(60_000);
    expect(refreshPricing).toHaveBeenCalledTimes(2);
    window.dispatchEvent(new Event("focus"));
    expect(refreshPricing).toHaveBeenCalledTimes(3);

    await signOut();
    await advance(120_000);
    window.dispatchEvent(new Event("focus"));
    expect(refreshPricing).toHaveBeenCalledTimes(3);
  });

  it("prepares the active workflow's folder with the storage settings and shows a failure on the status line", async () => {
    const settings = { defaultWorkflowDir: "/home/u/Documents/ZUVI Studio/Workflows", cacheDir: "/c", tempDir: "/t", cacheLimitGb: 1, outputMode: "workflowSidecar", settingsPath: "/s" };
    host.reply("get_app_storage_settings", settings);
    const prepareActiveWorkflowFolder = vi.fn(() => Promise.reject("Invalid draft path"));
    await reachStudio({ services: { workflow: { ...workflowStandIn(), prepareActiveWorkflowFolder } } });
    await settleUntil(() => status() === "Invalid draft path", "the preparation failure");
    expect(prepareActiveWorkflowFolder).toHaveBeenCalledWith(settings);
    expect(host.callsOf("get_app_storage_settings")).toHaveLength(1);
  });

  it("prepares the folder again when the active workflow is saved elsewhere or retitled", async () => {
    host.reply("get_app_storage_settings", DEFAULT_STORAGE_SETTINGS);
    const prepareActiveWorkflowFolder = vi.fn(async () => undefined);
    await reachStudio({ services: { workflow: { ...workflowStandIn(), prepareActiveWorkflowFolder } } });
    await settleUntil(() => prepareActiveWorkflowFolder.mock.calls.length === 1, "the first preparation");
    const retitle = (changes: Partial<OpenWorkflow>) =>
      act(() => {
        const { workflows } = useOpenWorkflowsStore.getState();
        useOpenWorkflowsStore.setState({ workflows: workflows.map((workflow) => ({ ...workflow, ...changes })) });
      });
    retitle({ path: "/w/Flow/Flow.zvw", title: "Flow" });
    await settleUntil(() => prepareActiveWorkflowFolder.mock.calls.length === 2, "the preparation after a save");
    retitle({ graph: { nodes: [] } });
    await advance(0);
    expect(prepareActiveWorkflowFolder).toHaveBeenCalledTimes(2);
    expect(prepareActiveWorkflowFolder).toHaveBeenLastCalledWith(DEFAULT_STORAGE_SETTINGS);
  });

  it("leaves reading the storage settings to the workflow when the shell could not read them", async () => {
    host.fail("get_app_storage_settings", "Failed to read settings");
    const prepareActiveWorkflowFolder = vi.fn(async () => undefined);
    await reachStudio({ services: { workflow: { ...workflowStandIn(), prepareActiveWorkflowFolder } } });
    // The query tries once more after a second before it gives up.
    await advance(0);
    expect(prepareActiveWorkflowFolder).not.toHaveBeenCalled();
    await advance(2000);
    await settleUntil(() => prepareActiveWorkflowFolder.mock.calls.length > 0, "the preparation");
    expect(prepareActiveWorkflowFolder).toHaveBeenCalledWith(undefined);
  });

  it("warns of a low disk once on each entry to the studio, not when another workflow becomes active", async () => {
    host.reply("read_workspace_session", SESSION_TEXT);
    const warnIfLowDisk = vi.fn(async () => undefined);
    await reachStudio({ services: { storage: { warnIfLowDisk } } });
    expect(warnIfLowDisk).toHaveBeenCalledTimes(1);

    act(() => useOpenWorkflowsStore.setState({ activeWorkflowId: "workflow-a" }));
    await advance(0);
    expect(screen.getByText("Alpha").parentElement?.classList.contains("active")).toBe(true);
    expect(warnIfLowDisk).toHaveBeenCalledTimes(1);

    await signOut();
    await signInThroughForm();
    await advance(850);
    expect(currentScreen()).toBe("studio");
    expect(warnIfLowDisk).toHaveBeenCalledTimes(2);
  });

  it("resets recoverable runs when workers of their kind come back", async () => {
    const replies = [
      { availableByExecutorKind: { zuviTask: 0 }, availableCount: 0, onlineCount: 1 },
      { availableByExecutorKind: { zuviTask: 0 }, availableCount: 0, onlineCount: 1 },
      { availableByExecutorKind: { zuviTask: 2 }, availableCount: 2, onlineCount: 2 },
    ];
    fetchSpy.mockImplementation(async () => workerReply(replies.shift() ?? replies.at(-1)));
    const clearRecoverableRunErrors = vi.fn(() => 2);
    await reachStudio({ services: { workflow: { ...workflowStandIn(), clearRecoverableRunErrors } } });
    await settleUntil(serviceIs("busy"), "service busy");
    await advance(5000);
    expect(clearRecoverableRunErrors).not.toHaveBeenCalled();
    await advance(5000);
    await settleUntil(serviceIs("available"), "service available");
    expect(clearRecoverableRunErrors).toHaveBeenCalledExactlyOnceWith(["zuviTask"]);
    expect(status()).toBe("Generation service recovered");
  });
});

describe("account area", () => {
  it("shows the user, closes its menu on an outside press or Escape, and only posts a status for recharge", async () => {
    await reachStudio();
    const summary = document.querySelector(".account-summary") as HTMLElement;
    expect(summary.textContent).toContain("Demo Creator");
    expect(summary.textContent).toContain(`${new Intl.NumberFormat().format(2480)} credits`);
    const avatar = screen.getByRole("button", { name: "Account menu" });
    expect(avatar.textContent).toBe("DC");
    expect(avatar.getAttribute("aria-haspopup")).toBe("menu");

    fireEvent.click(avatar);
    expect(summary.classList.contains("open")).toBe(true);
    const menu = screen.getByRole("menu");
    expect(menu.getAttribute("data-zuvi-drag-region")).toBe("false");
    expect(menu.textContent).toContain("demo@zuvi.studio");
    fireEvent.pointerDown(menu);
    expect(screen.queryByRole("menu")).not.toBeNull();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(avatar);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(avatar);
    const before = useOpenWorkflowsStore.getState();
    fireEvent.click(screen.getByRole("menuitem", { name: "Recharge" }));
    expect(status()).toBe("Recharge requested");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(useOpenWorkflowsStore.getState()).toBe(before);
    expect(currentScreen()).toBe("studio");
  });

  it("opens the settings dialog from the menu and from a settings-open event, and closes it on sign-out", async () => {
    await reachStudio();
    const dialogOpen = () => settingsDialogProps.at(-1)?.open;
    expect(dialogOpen()).toBe(false);
    expect(settingsDialogProps.at(-1)?.user.name).toBe("Demo Creator");

    const opened = vi.fn();
    window.addEventListener("zuvi-studio:settings-open", opened);
    fireEvent.click(screen.getByRole("button", { name: "Account menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Settings" }));
    window.removeEventListener("zuvi-studio:settings-open", opened);
    expect(opened).toHaveBeenCalledTimes(1);
    expect(dialogOpen()).toBe(true);
    expect(status()).toBe("Settings opened");
    expect(screen.queryByRole("menu")).toBeNull();

    act(() => settingsDialogProps.at(-1)?.onClose());
    expect(dialogOpen()).toBe(false);
    act(() => {
      window.dispatchEvent(new CustomEvent("zuvi-studio:settings-open", { detail: "storage" }));
    });
    expect(dialogOpen()).toBe(true);

    await signOut();
    expect(currentScreen()).toBe("login");
    expect(useAuthStore.getState().user).toBeNull();
    await signInThroughForm();
    await advance(850);
    expect(dialogOpen()).toBe(false);
  });

  it("starts an update check when the menu opens, but not while an update is available", async () => {
    const checkForUpdate = vi.fn(async () => ({ status: "available" as const, currentVersion: "0.1.70", version: "0.1.71", update: { rid: 7 } }));
    const installStudioUpdate = vi.fn(async () => undefined);
    await reachStudio({ services: { updates: { checkForUpdate, installStudioUpdate } } });
    const avatar = screen.getByRole("button", { name: "Account menu" });

    fireEvent.click(avatar);
    await advance(0);
    expect(checkForUpdate).toHaveBeenCalledTimes(1);
    expect(status()).toBe("Update available: 0.1.71");
    expect(screen.getByText("Update 0.1.71 is available. Current: 0.1.70.")).toBeTruthy();

    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(avatar);
    await advance(0);
    expect(checkForUpdate).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole("menuitem", { name: "Install Update" }));
    await advance(0);
    expect(installStudioUpdate).toHaveBeenCalledWith({ rid: 7 }, expect.any(Function), expect.any(Function));
  });
});
