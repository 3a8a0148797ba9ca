import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { ProjectTreeNode, WorkflowTree } from "../../bridge";
import { notifyProjectOutputWritten, setActiveWorkflowPath } from "../../model";
import { destinationOf, installHostMock, type HostMock } from "../../test/hostMock";
import { FilesPanel, clearProjectClipboard } from "./FilesPanel";
import { ancestorIds, pathToId, renameStemEnd, topLevelSelection } from "./projectTree";

const ROOT = "/w/A";
const id = (relative: string) => `project|${ROOT}|${relative}`;
const file = (relative: string, kind: string): ProjectTreeNode => ({ id: id(relative), name: relative.split("/").at(-1) ?? relative, kind });
const folder = (relative: string, children: ProjectTreeNode[] = []): ProjectTreeNode => ({
  ...file(relative, "folder"),
  children,
});

function treeOf(items: ProjectTreeNode[]): WorkflowTree {
  return { root: ROOT, projectName: "A", items };
}

const TREE = treeOf([
  folder("outputs", [file("outputs/a.png", "image"), file("outputs/notes.txt", "text")]),
  folder("shots", [folder("shots/take", [file("shots/take/one.png", "image")]), file("shots/b.png", "image")]),
  folder("empty"),
  file("A.zvw", "workflow"),
  file("other.zvw", "workflow"),
]);

let host: HostMock;

beforeEach(() => {
  host = installHostMock();
  host.reply("get_workflow_tree", TREE);
  clearProjectClipboard();
});

afterEach(() => setActiveWorkflowPath(null));

function showPanel(path: string | null = `${ROOT}/A.zvw`) {
  setActiveWorkflowPath(path);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <FilesPanel />
    </QueryClientProvider>,
  );
}

const row = (relative: string) => screen.getByText(relative === "" ? "A" : (relative.split("/").at(-1) ?? relative), {
  selector: ".project-tree-name",
}).closest<HTMLElement>(".project-tree-row") as HTMLElement;
const rowNames = () => [...document.querySelectorAll(".project-tree-row .project-tree-name")].map((element) => element.textContent);
const menuEntries = () => within(screen.getByRole("menu")).getAllByRole("menuitem").map((item) => item.textContent);
const treeFetches = () => host.callsOf("get_workflow_tree").length;

async function shown(): Promise<void> {
  await screen.findByText("outputs", { selector: ".project-tree-name" });
}

describe("loading", () => {
  it("shows that there are no files and disables refresh without an active workflow", () => {
    showPanel(null);
    expect(screen.getByText("No files in this project yet.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Refresh project tree" })).toHaveProperty("disabled", true);
    expect(treeFetches()).toBe(0);
  });

  it("opens the root and its top-level folders first, and keeps the user's choices over refreshes", async () => {
    showPanel();
    await shown();
    expect(rowNames()).toEqual(["A", "outputs", "a.png", "notes.txt", "shots", "take", "b.png", "empty", "A.zvw", "other.zvw"]);
    fireEvent.click(row("outputs"));
    fireEvent.click(row("shots/take"));
    expect(rowNames()).toEqual(["A", "outputs", "shots", "take", "one.png", "b.png", "empty", "A.zvw", "other.zvw"]);
    fireEvent.click(screen.getByRole("button", { name: "Refresh project tree" }));
    await waitFor(() => expect(treeFetches()).toBe(2));
    expect(rowNames()).toEqual(["A", "outputs", "shots", "take", "one.png", "b.png", "empty", "A.zvw", "other.zvw"]);
    expect(row("empty").getAttribute("aria-expanded")).toBeNull();
  });

  it("shows a failed listing and that it is loading while the first answer is awaited", async () => {
    host.fail("get_workflow_tree", "Workflow folder is missing");
    showPanel();
    expect(screen.getByText("Loading local folders...")).toBeTruthy();
    expect(await screen.findByText("Unable to read project folder.")).toBeTruthy();
  });
});

describe("the context menu", () => {
  it("offers only New Folder, Show in Folder and, with copied items, Paste on the root row", async () => {
    showPanel();
    await shown();
    fireEvent.contextMenu(row(""));
    expect(menuEntries()).toEqual(["New Folder", "Show in Folder"]);
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.contextMenu(row("outputs/a.png"));
    expect(menuEntries()).toEqual(["Show in Folder", "Copy", "Rename File", "Delete"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy" }));
    expect(screen.getByText("Copied 1 item to clipboard.")).toBeTruthy();
    fireEvent.contextMenu(row(""));
    expect(menuEntries()).toEqual(["New Folder", "Paste Item", "Show in Folder"]);
  });
});

describe("deleting", () => {
  it("asks once for a folder selected with a file inside it", async () => {
    host.answerDialog("message", "Delete");
    showPanel();
    await shown();
    fireEvent.click(row("shots"), { ctrlKey: true });
    fireEvent.click(row("shots/b.png"), { ctrlKey: true });
    fireEvent.keyDown(row("shots/b.png"), { key: "Delete" });
    await waitFor(() => expect(host.callsOf("delete_project_item")).toHaveLength(1));
    const [question] = host.callsOf("plugin:dialog|message");
    expect(question?.wire).toMatchObject({
      title: "Delete Project Item",
      message: 'Delete folder "shots"? This cannot be undone.',
      buttons: ["Delete", "Cancel"],
    });
    expect(host.lastCall("delete_project_item").wire).toEqual({ path: id("shots") });
    expect(await screen.findByText("Deleted 1 item.")).toBeTruthy();
  });

  it("shows the command's own text, else the fallback, and refetches nothing after a failure", async () => {
    host.answerDialog("message", "Delete");
    showPanel();
    await shown();
    host.failOnce("delete_project_item", "Cannot delete outside the project");
    fireEvent.contextMenu(row("outputs/a.png"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete" }));
    expect(await screen.findByText("Cannot delete outside the project")).toBeTruthy();
    host.failOnce("delete_project_item", "  ");
    fireEvent.contextMenu(row("outputs/a.png"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete" }));
    expect(await screen.findByText("Delete failed.")).toBeTruthy();
    expect(treeFetches()).toBe(1);
    expect(row("outputs/a.png").classList.contains("active")).toBe(true);
  });
});

describe("renaming", () => {
  const RENAMED = treeOf([
    folder("outputs", [file("outputs/a.png", "image"), file("outputs/notes.txt", "text")]),
    folder("cuts", [folder("cuts/take", [file("cuts/take/one.png", "image")]), file("cuts/b.png", "image")]),
    folder("empty"),
    file("A.zvw", "workflow"),
    file("other.zvw", "workflow"),
  ]);

  it("keeps a renamed folder open with its open sub-folders and a selection inside it", async () => {
    showPanel();
    await shown();
    fireEvent.click(row("shots/take"));
    fireEvent.click(row("shots/take/one.png"));
    fireEvent.keyDown(row("shots"), { key: "F2" });
    const field = screen.getByRole("textbox", { name: "shots" });
    host.reply("rename_project_item", { id: id("cuts"), name: "cuts", kind: "folder" });
    host.reply("get_workflow_tree", RENAMED);
    fireEvent.change(field, { target: { value: " cuts " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(await screen.findByText("folder renamed.")).toBeTruthy();
    expect(host.lastCall("rename_project_item").wire).toEqual({ path: id("shots"), name: "cuts" });
    expect(rowNames()).toEqual(["A", "outputs", "a.png", "notes.txt", "cuts", "take", "one.png", "b.png", "empty", "A.zvw", "other.zvw"]);
    expect(row("cuts/take/one.png").classList.contains("active")).toBe(true);
  });

  it.each([
    ["an unchanged name", "a.png", "Enter"],
    ["a blank name", "   ", "Enter"],
    ["Escape", "b.png", "Escape"],
  ])("sends nothing for %s", async (_label, typed, key) => {
    showPanel();
    await shown();
    fireEvent.contextMenu(row("outputs/a.png"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Rename File" }));
    const field = screen.getByRole("textbox", { name: "a.png" });
    expect([(field as HTMLInputElement).selectionStart, (field as HTMLInputElement).selectionEnd]).toEqual([0, 1]);
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key });
    await waitFor(() => expect(screen.queryByRole("textbox")).toBeNull());
    expect(host.callsOf("rename_project_item")).toEqual([]);
  });

  it("keeps the typed name in the field when the rename fails", async () => {
    host.fail("rename_project_item", "An item with that name already exists.");
    showPanel();
    await shown();
    fireEvent.keyDown(row("outputs/a.png"), { key: "F2" });
    const field = screen.getByRole("textbox", { name: "a.png" });
    fireEvent.change(field, { target: { value: "notes.txt" } });
    fireEvent.blur(field);
    expect(await screen.findByText("An item with that name already exists.")).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "a.png" }) as HTMLInputElement).value).toBe("notes.txt");
    expect(treeFetches()).toBe(1);
  });
});

describe("importing dropped files", () => {
  const filesTransfer = (files: File[]) => ({ types: ["Files"], files, dropEffect: "none" });

  it("imports two files dropped on a file row beside it and selects the first", async () => {
    // Each dropped file goes alone as the raw body of the import, named in its header.
    host.reply("import_project_files", (call) => {
      const [, name] = destinationOf(call, "x-project-import");
      return { imported: [{ path: id(`outputs/${name}`), name, kind: "image", sizeBytes: call.blob?.size ?? 0 }] };
    });
    showPanel();
    await shown();
    host.reply(
      "get_workflow_tree",
      treeOf([folder("outputs", [file("outputs/a.png", "image"), file("outputs/x.png", "image"), file("outputs/y.png", "image")])]),
    );
    const dropped = [new File([new Uint8Array([1, 2, 3])], "x.png"), new File([new Uint8Array([4, 5, 6])], "y.png")];
    fireEvent.dragOver(row("outputs/a.png"), { dataTransfer: filesTransfer(dropped) });
    expect(row("outputs/a.png").classList.contains("file-drop-target")).toBe(true);
    fireEvent.drop(row("outputs/a.png"), { dataTransfer: filesTransfer(dropped) });
    expect(await screen.findByText("Copied 2 files.")).toBeTruthy();
    const calls = host.callsOf("import_project_files");
    expect(calls.map((call) => [call.blob, call.wire, destinationOf(call, "x-project-import")])).toEqual([
      [dropped[0], null, [id("outputs/a.png"), "x.png"]],
      [dropped[1], null, [id("outputs/a.png"), "y.png"]],
    ]);
    expect(row("outputs/x.png").classList.contains("active")).toBe(true);
    expect(row("outputs/y.png").classList.contains("active")).toBe(false);
  });

  it("does nothing with a drop below the rows", async () => {
    showPanel();
    await shown();
    const tree = screen.getByRole("tree");
    const dropped = [new File(["x"], "x.png")];
    fireEvent.dragOver(tree, { dataTransfer: filesTransfer(dropped) });
    fireEvent.drop(tree, { dataTransfer: filesTransfer(dropped) });
    await act(async () => undefined);
    expect(host.callsOf("import_project_files")).toEqual([]);
    expect(document.querySelector(".project-import-status")).toBeNull();
  });
});

/** Shows the panel and runs `body` with the workflow-open requests collected as they come. */
async function withOpenRequests(body: (opened: unknown[]) => void): Promise<void> {
  const opened: unknown[] = [];
  const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
  window.addEventListener("zuvi-studio:project-workflow-open", onOpen);
  try {
    showPanel();
    await shown();
    body(opened);
  } finally {
    window.removeEventListener("zuvi-studio:project-workflow-open", onOpen);
  }
}

describe("workflow rows", () => {
  it("open another workflow in a tab, but only select the active document", async () => {
    await withOpenRequests((opened) => {
      fireEvent.click(row("A.zvw"));
      expect(row("A.zvw").classList.contains("active")).toBe(true);
      fireEvent.click(row("other.zvw"));
      expect(opened).toEqual([{ name: "other.zvw", path: id("other.zvw") }]);
    });
  });
});

describe("double-clicks", () => {
  // A double-click arrives as two clicks, the second with a click count of 2: toggling on both left the folder as it was.
  it("opens a closed folder and a workflow once for a double-click", async () => {
    await withOpenRequests((opened) => {
      const doubleClick = (element: HTMLElement) => {
        fireEvent.click(element, { detail: 1 });
        fireEvent.click(element, { detail: 2 });
        fireEvent.doubleClick(element, { detail: 2 });
      };
      doubleClick(row("shots/take"));
      expect(rowNames()).toContain("one.png");
      expect(row("shots/take").getAttribute("aria-expanded")).toBe("true");
      doubleClick(row("shots/take"));
      expect(rowNames()).not.toContain("one.png");
      doubleClick(row("other.zvw"));
      expect(opened).toEqual([{ name: "other.zvw", path: id("other.zvw") }]);
      expect(row("other.zvw").classList.contains("active")).toBe(true);
    });
  });
});

describe("copy and paste", () => {
  it("pastes the clipboard into the active folder and selects what was copied", async () => {
    showPanel();
    await shown();
    fireEvent.click(row("outputs/a.png"));
    fireEvent.keyDown(row("outputs/a.png"), { key: "c", ctrlKey: true });
    host.reply("copy_project_items", { copied: [file("outputs/a_2.png", "image")] });
    host.reply("get_workflow_tree", treeOf([folder("outputs", [file("outputs/a.png", "image"), file("outputs/a_2.png", "image")])]));
    fireEvent.click(row("outputs"), { ctrlKey: true });
    fireEvent.keyDown(row("outputs"), { key: "v", ctrlKey: true });
    expect(await screen.findByText("Pasted 1 item.")).toBeTruthy();
    expect(host.lastCall("copy_project_items").wire).toEqual({ paths: [id("outputs/a.png")], targetPath: id("outputs") });
    expect(row("outputs/a_2.png").classList.contains("active")).toBe(true);
  });
});

describe("written outputs", () => {
  it.each([
    ["a file of this workflow is selected", `${ROOT}/outputs/a.png`, true],
    ["a path elsewhere is ignored", "/w/B/outputs/a.png", false],
    ["a path that only differs in case is ignored", "/W/A/outputs/a.png", false],
  ])("%s", async (_label, written, selects) => {
    showPanel();
    await shown();
    act(() => {
      notifyProjectOutputWritten(written);
    });
    if (selects) {
      expect(await screen.findByText("Output saved to Outputs.")).toBeTruthy();
      expect(row("outputs/a.png").classList.contains("active")).toBe(true);
    } else {
      await act(async () => undefined);
      expect(treeFetches()).toBe(1);
    }
  });
});

describe("project ids", () => {
  it.each([
    ["/w/A", "/w/A/outputs/a.png", "project|/w/A|outputs/a.png"],
    ["/w/A/", "/w/A/shots", "project|/w/A/|shots"],
    ["/w/A", "/w/AB/x.png", undefined],
    ["/w/A", "/W/A/x.png", undefined],
    ["/w/A", "/w/A", undefined],
    ["/w/A", "project|/w/A|outputs", "project|/w/A|outputs"],
    ["/w/A", "project|/w/B|outputs", undefined],
    ["/w/A", "project|/w/A/../B|x", undefined],
    ["C:\\Work\\A", "c:\\work\\a\\outputs\\a.png", "project|C:\\Work\\A|outputs/a.png"],
    ["C:\\Work\\A", "\\\\?\\C:\\Work\\A\\x.png", "project|C:\\Work\\A|x.png"],
    ["//server/share", "//SERVER/share/x.png", "project|//server/share|x.png"],
  ])("under %j the path %j is %j", (root, path, expected) => {
    expect(pathToId(root, path)).toBe(expected);
  });

  it("find ancestors, top-level selections and the part of a name a rename selects", () => {
    expect(ancestorIds(id("shots/take/one.png"))).toEqual([`project|${ROOT}|`, id("shots"), id("shots/take")]);
    expect(ancestorIds("/not/a/project/id")).toEqual([]);
    const shots = folder("shots");
    expect(topLevelSelection([shots, file("shots/b.png", "image"), file("shotsy.png", "image")]).map((node) => node.id)).toEqual([
      id("shots"),
      id("shotsy.png"),
    ]);
    expect([renameStemEnd("a.b.png", "image"), renameStemEnd(".env", "text"), renameStemEnd("v1.0", "folder")]).toEqual([3, 4, 4]);
  });
});
