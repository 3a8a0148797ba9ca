import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useTextEditContextMenu, type TextSelectionRange } from "./useTextEditContextMenu";

interface FieldProps {
  initial: string;
  readOnly?: boolean;
  disabled?: boolean;
  input?: boolean;
  onEdit?: (value: string, selection: TextSelectionRange) => void;
}

/** A text field that owns its text, as the prompt boxes do. */
function Field({ initial, readOnly = false, disabled = false, input = false, onEdit }: FieldProps) {
  const [value, setValue] = useState(initial);
  const { onContextMenu, menu, closeMenu } = useTextEditContextMenu({
    onChange(next, selection) {
      onEdit?.(next, selection);
      setValue(next);
    },
  });
  const common = {
    "aria-label": "Prompt",
    value,
    readOnly,
    disabled,
    onChange: (event: { target: { value: string } }) => setValue(event.target.value),
    onContextMenu,
  };
  return (
    <div>
      {input ? <input {...common} /> : <textarea {...common} />}
      <button type="button" onClick={closeMenu}>
        Elsewhere
      </button>
      {menu}
    </div>
  );
}

interface FakeClipboard {
  text: string;
  writeText: ReturnType<typeof vi.fn>;
  readText: ReturnType<typeof vi.fn>;
}

let clipboard: FakeClipboard;
let execCommand: ReturnType<typeof vi.fn>;

function installClipboard(value: Partial<Clipboard> | undefined): void {
  Object.defineProperty(navigator, "clipboard", { value, configurable: true });
}

beforeEach(() => {
  const fake: FakeClipboard = {
    text: "",
    writeText: vi.fn(async (text: string) => {
      fake.text = text;
    }),
    readText: vi.fn(async () => fake.text),
  };
  clipboard = fake;
  installClipboard(fake as unknown as Clipboard);
  execCommand = vi.fn(() => true);
  Object.defineProperty(document, "execCommand", { value: execCommand, configurable: true });
});

afterEach(() => {
  installClipboard(undefined);
  Reflect.deleteProperty(document, "execCommand");
});

function field(): HTMLTextAreaElement {
  return screen.getByLabelText("Prompt") as HTMLTextAreaElement;
}

function openMenu(selection?: [number, number], at: [number, number] = [120, 80]): boolean {
  const element = field();
  if (selection) element.setSelectionRange(selection[0], selection[1]);
  return fireEvent.contextMenu(element, { clientX: at[0], clientY: at[1] });
}

function menu(): HTMLElement | null {
  return document.querySelector<HTMLElement>(".text-edit-context-menu");
}

function entry(name: "Cut" | "Copy" | "Paste" | "Select All"): HTMLButtonElement {
  return screen.getByRole("menuitem", { name }) as HTMLButtonElement;
}

function enabledEntries(): string[] {
  return screen
    .getAllByRole("menuitem")
    .filter((item) => !(item as HTMLButtonElement).disabled)
    .map((item) => item.textContent ?? "");
}

async function nextFrame(): Promise<void> {
  await act(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));
  });
}

describe("opening the menu", () => {
  it("opens in the page body at the pointer, above the panels, and swallows the webview's own menu", () => {
    render(<Field initial="abcdef" />);
    const notPrevented = openMenu([0, 3], [430, 350]);
    expect(notPrevented).toBe(false);
    const element = menu();
    expect(element?.parentElement).toBe(document.body);
    expect(element?.getAttribute("role")).toBe("menu");
    expect(element?.classList.contains("project-context-menu")).toBe(true);
    expect(element?.style.left).toBe("430px");
    expect(element?.style.top).toBe("350px");
    expect(document.activeElement).toBe(field());
    expect(fireEvent.contextMenu(element as HTMLElement)).toBe(false);
  });

  it("moves in from the window's bottom right corner so no entry is cut off", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(DOMRect.fromRect({ width: 160, height: 120 }));
    render(<Field initial="abcdef" />);
    openMenu([0, 3], [window.innerWidth - 10, window.innerHeight - 5]);
    expect([menu()?.style.left, menu()?.style.top]).toEqual([`${window.innerWidth - 164}px`, `${window.innerHeight - 124}px`]);
  });

  it.each([
    { name: "editable, with a selection", readOnly: false, text: "abcdef", selection: [1, 3], enabled: ["Cut", "Copy", "Paste", "Select All"] },
    { name: "editable, no selection", readOnly: false, text: "abcdef", selection: [2, 2], enabled: ["Paste", "Select All"] },
    { name: "editable and empty", readOnly: false, text: "", selection: [0, 0], enabled: ["Paste"] },
    { name: "read-only, with a selection", readOnly: true, text: "abcdef", selection: [1, 3], enabled: ["Copy", "Select All"] },
    { name: "read-only, no selection", readOnly: true, text: "abcdef", selection: [0, 0], enabled: ["Select All"] },
  ] as const)("enables the entries that apply: $name", ({ readOnly, text, selection, enabled }) => {
    render(<Field initial={text} readOnly={readOnly} />);
    openMenu([selection[0], selection[1]]);
    expect(enabledEntries()).toEqual(enabled);
  });

  it("opens nothing on a disabled field", () => {
    render(<Field initial="abcdef" disabled />);
    expect(openMenu()).toBe(true);
    expect(menu()).toBeNull();
  });
});

describe("the actions", () => {
  it("pastes over the selection and puts the caret after the pasted text", async () => {
    const edits = vi.fn();
    render(<Field initial="abcdef" onEdit={edits} />);
    clipboard.text = "XY";
    openMenu([3, 6]);
    await act(async () => {
      fireEvent.click(entry("Paste"));
    });
    expect(field().value).toBe("abcXY");
    expect(edits).toHaveBeenCalledWith("abcXY", { start: 5, end: 5, direction: "none" });
    expect(menu()).toBeNull();
    await nextFrame();
    expect(document.activeElement).toBe(field());
    expect([field().selectionStart, field().selectionEnd]).toEqual([5, 5]);
  });

  it("cuts the selection to the clipboard and leaves the caret where it was", async () => {
    render(<Field initial="abcdef" input />);
    openMenu([1, 4]);
    await act(async () => {
      fireEvent.click(entry("Cut"));
    });
    expect(clipboard.text).toBe("bcd");
    expect(field().value).toBe("aef");
    expect(menu()).toBeNull();
    await nextFrame();
    expect([field().selectionStart, field().selectionEnd]).toEqual([1, 1]);
  });

  it("copies the selection, through the copy command when the clipboard refuses", async () => {
    render(<Field initial="abcdef" readOnly />);
    openMenu([2, 5]);
    await act(async () => {
      fireEvent.click(entry("Copy"));
    });
    expect(clipboard.writeText).toHaveBeenCalledWith("cde");
    expect(execCommand).not.toHaveBeenCalled();
    expect(field().value).toBe("abcdef");

    clipboard.writeText.mockRejectedValueOnce(new DOMException("denied", "NotAllowedError"));
    openMenu([2, 5]);
    await act(async () => {
      fireEvent.click(entry("Copy"));
    });
    expect(execCommand).toHaveBeenCalledWith("copy");
    expect(menu()).toBeNull();

    // Without an asynchronous clipboard the copy command is the only way.
    installClipboard(undefined);
    openMenu([0, 1]);
    await act(async () => {
      fireEvent.click(entry("Copy"));
    });
    expect(execCommand).toHaveBeenCalledTimes(2);
  });

  it.each([
    { name: "an empty clipboard", setup: () => undefined },
    { name: "a refused read", setup: () => clipboard.readText.mockRejectedValueOnce(new Error("denied")) },
    { name: "no clipboard at all", setup: () => installClipboard(undefined) },
  ])("leaves the text as it was after pasting from $name", async ({ setup }) => {
    const edits = vi.fn();
    render(<Field initial="abcdef" onEdit={edits} />);
    setup();
    openMenu([1, 2]);
    await act(async () => {
      fireEvent.click(entry("Paste"));
    });
    expect(field().value).toBe("abcdef");
    expect(edits).not.toHaveBeenCalled();
    expect(menu()).toBeNull();
  });

  it("selects the whole text", () => {
    render(<Field initial="abcdef" readOnly />);
    openMenu([2, 2]);
    fireEvent.click(entry("Select All"));
    expect(menu()).toBeNull();
    expect([field().selectionStart, field().selectionEnd, field().selectionDirection]).toEqual([0, 6, "none"]);
  });

  it("logs a failing action, closes, and keeps the text", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const failure = new Error("owner refused");
    render(
      <Field
        initial="abcdef"
        onEdit={() => {
          throw failure;
        }}
      />,
    );
    clipboard.text = "XY";
    openMenu([0, 1]);
    await act(async () => {
      fireEvent.click(entry("Paste"));
    });
    expect(logged).toHaveBeenCalledWith("[TextEditContextMenu] Text action failed", failure);
    expect(menu()).toBeNull();
    expect(field().value).toBe("abcdef");
  });
});

describe("closing the menu", () => {
  it("stays open for a press inside and closes on a press anywhere else", () => {
    render(<Field initial="abcdef" />);
    openMenu([0, 2]);
    fireEvent.pointerDown(entry("Copy"));
    expect(menu()).not.toBeNull();
    fireEvent.pointerDown(screen.getByRole("button", { name: "Elsewhere" }));
    expect(menu()).toBeNull();
  });

  it.each([
    { name: "the window losing focus", close: () => fireEvent.blur(window) },
    { name: "Escape", close: () => fireEvent.keyDown(window, { key: "Escape" }) },
    { name: "closeMenu", close: () => fireEvent.click(screen.getByRole("button", { name: "Elsewhere" })) },
  ])("closes on $name", ({ close }) => {
    render(<Field initial="abcdef" />);
    openMenu([0, 2]);
    act(close);
    expect(menu()).toBeNull();
  });

  it("keeps no window listeners once closed", () => {
    const added = vi.spyOn(window, "addEventListener");
    const removed = vi.spyOn(window, "removeEventListener");
    render(<Field initial="abcdef" />);
    openMenu([0, 2]);
    fireEvent.keyDown(window, { key: "Escape" });
    const watched = ["pointerdown", "keydown", "blur"];
    const count = (spy: typeof added) => spy.mock.calls.filter(([type]) => watched.includes(type)).length;
    expect(count(added)).toBe(3);
    expect(count(removed)).toBe(3);
  });
});
