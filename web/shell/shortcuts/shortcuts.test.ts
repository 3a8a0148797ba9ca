import { describe, expect, it } from "vitest";
import {
  defaultShortcuts,
  findShortcutConflict,
  formatShortcut,
  isTextEntryTarget,
  matchesShortcut,
  normalizeShortcut,
  normalizeShortcutPart,
  shortcutDefinitions,
  shortcutFromKeyEvent,
  type ShortcutKeyEvent,
} from "./shortcuts";

function press(key: string, modifiers: Partial<Omit<ShortcutKeyEvent, "key">> = {}): KeyboardEvent {
  return new KeyboardEvent("keydown", { key, ...modifiers });
}

describe("canonical form", () => {
  it.each([
    ["ctrl+shift+s", "Ctrl+Shift+S"],
    ["Shift+Ctrl+S", "Ctrl+Shift+S"],
    ["control + shift + s", "Ctrl+Shift+S"],
    ["cmd+s", "Ctrl+S"],
    ["Command+Option+x", "Ctrl+Alt+X"],
    ["win+alt+ctrl+shift+F5", "Ctrl+Alt+Shift+Meta+F5"],
    ["S+R", "R"],
    ["ctrl++enter", "Ctrl+Enter"],
    ["esc", "Escape"],
    ["Ctrl+del", "Ctrl+Delete"],
    ["ctrl+spacebar", "Ctrl+Space"],
    ["arrowUp", "ArrowUp"],
    ["ctrl+ctrl+p", "Ctrl+P"],
    ["Shift", "Shift"],
    ["", ""],
    ["  +  ", ""],
  ])("%j normalises to %j", (binding, expected) => {
    expect(normalizeShortcut(binding)).toBe(expected);
  });

  it.each([
    [" enter ", "Enter"],
    ["a", "A"],
    ["ArrowUp", "ArrowUp"],
    ["CONTROL", "Ctrl"],
    ["", ""],
  ])("part %j is %j", (part, expected) => {
    expect(normalizeShortcutPart(part)).toBe(expected);
  });

  it("gives the empty binding for anything that is not text", () => {
    expect(normalizeShortcut(undefined)).toBe("");
    expect(normalizeShortcut(null)).toBe("");
    expect(normalizeShortcut(5 as unknown as string)).toBe("");
  });
});

describe("key events", () => {
  it.each<[string, KeyboardEvent, string | null]>([
    ["Shift alone", press("Shift", { shiftKey: true }), null],
    ["Control alone", press("Control", { ctrlKey: true }), null],
    ["Meta alone", press("Meta", { metaKey: true }), null],
    ["Shift with s", press("S", { shiftKey: true }), "Shift+S"],
    ["Ctrl with the space bar", press(" ", { ctrlKey: true }), "Ctrl+Space"],
    ["Meta with s counts as Ctrl", press("s", { metaKey: true }), "Ctrl+S"],
    ["Ctrl, Alt and Shift with Enter", press("Enter", { ctrlKey: true, altKey: true, shiftKey: true }), "Ctrl+Alt+Shift+Enter"],
    ["Delete", press("Delete"), "Delete"],
  ])("%s", (_label, event, expected) => {
    expect(shortcutFromKeyEvent(event)).toBe(expected);
  });

  it.each<[string, string, KeyboardEvent, boolean]>([
    ["Meta+S matches Ctrl+S", "Ctrl+S", press("s", { metaKey: true }), true],
    ["Ctrl+S matches a binding written loosely", "control + s", press("s", { ctrlKey: true }), true],
    ["Ctrl+Shift+P does not match Ctrl+P", "Ctrl+P", press("P", { ctrlKey: true, shiftKey: true }), false],
    ["Ctrl+P does not match Ctrl+Shift+P", "Ctrl+Shift+P", press("p", { ctrlKey: true }), false],
    ["a Meta binding never matches", "Meta+S", press("s", { metaKey: true }), false],
    ["an empty binding never matches", "", press("s", { ctrlKey: true }), false],
    ["a modifier alone never matches", "Ctrl", press("Control", { ctrlKey: true }), false],
    ["Delete matches Delete", "Delete", press("Delete"), true],
    ["S without Ctrl does not match Ctrl+S", "Ctrl+S", press("s"), false],
  ])("%s", (_label, binding, event, expected) => {
    expect(matchesShortcut(binding, event)).toBe(expected);
  });
});

describe("conflicts", () => {
  it("finds the first other command holding the candidate, in list order", () => {
    const bindings = { ...defaultShortcuts, newWorkflow: "Ctrl+S" };
    expect(findShortcutConflict(bindings, "runWorkflow", "ctrl+s")?.id).toBe("saveWorkflow");
    expect(findShortcutConflict(bindings, "saveWorkflow", "Ctrl+S")?.id).toBe("newWorkflow");
    expect(findShortcutConflict(defaultShortcuts, "saveWorkflow", "Ctrl+S")).toBeNull();
    expect(findShortcutConflict(defaultShortcuts, "saveWorkflow", "Ctrl+Shift+S")).toBeNull();
    expect(findShortcutConflict({ ...defaultShortcuts, runWorkflow: "" }, "newWorkflow", "")).toBeNull();
  });

  it("lists the eight commands with their label keys and defaults", () => {
    expect(shortcutDefinitions.map((definition) => definition.id)).toEqual([
      "runSelectedNode",
      "runWorkflow",
      "saveWorkflow",
      "newWorkflow",
      "copyNodes",
      "pasteNodes",
      "deleteSelection",
      "togglePromptVisibility",
    ]);
    for (const definition of shortcutDefinitions) {
      expect(definition.labelKey).toBe(`controls.shortcuts.${definition.id}`);
      expect(normalizeShortcut(definition.defaultShortcut)).toBe(definition.defaultShortcut);
    }
  });
});

describe("formatShortcut", () => {
  it.each([
    ["Ctrl+Enter", "Ctrl Enter"],
    ["Delete", "Delete"],
    ["shift+ctrl+s", "Ctrl Shift S"],
    ["", ""],
  ])("%j is shown as %j", (binding, expected) => {
    expect(formatShortcut(binding)).toBe(expected);
  });
});

describe("isTextEntryTarget", () => {
  it.each<[string, string, string | null, boolean]>([
    ["an input", "<input id='t'>", "#t", true],
    ["a textarea", "<textarea id='t'></textarea>", "#t", true],
    ["a select", "<select id='t'></select>", "#t", true],
    ["a span inside an editable div", "<div contenteditable><span id='t'>x</span></div>", "#t", true],
    ["an editable div set to true", "<div contenteditable='true' id='t'></div>", "#t", true],
    ["a div marked not editable", "<div contenteditable='false' id='t'></div>", "#t", false],
    ["a button", "<button id='t'>x</button>", "#t", false],
    ["the document body", "", null, false],
  ])("%s", (_label, html, selector, expected) => {
    document.body.innerHTML = html;
    const target = selector === null ? document.body : document.querySelector(selector);
    expect(isTextEntryTarget(target)).toBe(expected);
  });

  it("is false for targets that are not elements", () => {
    document.body.innerHTML = "<input id='t'>";
    const text = document.createTextNode("x");
    document.querySelector("#t")?.parentElement?.append(text);
    expect(isTextEntryTarget(text)).toBe(false);
    expect(isTextEntryTarget(window)).toBe(false);
    expect(isTextEntryTarget(null)).toBe(false);
  });
});
