import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { describe, expect, it, vi } from "vitest";

import { useModalDialog } from "./useModalDialog";

function Dialog({ onClose }: { onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useModalDialog(ref, onClose);
  return (
    <div ref={ref} role="dialog">
      <input aria-label="dialog field" />
    </div>
  );
}

function Studio({ initiallyInert = false, onShortcut }: { initiallyInert?: boolean; onShortcut: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <main className="studio-shell" inert={initiallyInert || undefined} onKeyDown={onShortcut}>
        <input aria-label="studio field" />
      </main>
      <button type="button" onClick={() => setOpen((value) => !value)}>
        toggle
      </button>
      {open ? <Dialog onClose={() => setOpen(false)} /> : null}
    </>
  );
}

const shell = () => document.querySelector(".studio-shell") as HTMLElement;

describe("useModalDialog", () => {
  it("makes the studio inert, keeps it so, and gives it back on close", async () => {
    const onShortcut = vi.fn();
    render(<Studio onShortcut={onShortcut} />);
    fireEvent.click(screen.getByText("toggle"));
    expect(shell().hasAttribute("inert")).toBe(true);

    shell().removeAttribute("inert");
    await Promise.resolve();
    expect(shell().hasAttribute("inert")).toBe(true);

    fireEvent.keyDown(screen.getByLabelText("studio field"), { key: "s", ctrlKey: true });
    expect(onShortcut).not.toHaveBeenCalled();

    fireEvent.keyDown(screen.getByLabelText("dialog field"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell().hasAttribute("inert")).toBe(false);
    fireEvent.keyDown(screen.getByLabelText("studio field"), { key: "s", ctrlKey: true });
    expect(onShortcut).toHaveBeenCalledTimes(1);
  });

  it("blocks the default action of keys aimed outside the dialog only", () => {
    render(<Studio onShortcut={() => undefined} />);
    fireEvent.click(screen.getByText("toggle"));
    const inside = fireEvent.keyDown(screen.getByLabelText("dialog field"), { key: "a" });
    const outside = fireEvent.keyDown(screen.getByLabelText("studio field"), { key: "a" });
    // fireEvent answers false when the default was prevented.
    expect(inside).toBe(true);
    expect(outside).toBe(false);
  });

  it("leaves a studio that was inert before the dialog inert after it", () => {
    render(<Studio initiallyInert onShortcut={() => undefined} />);
    fireEvent.click(screen.getByText("toggle"));
    fireEvent.click(screen.getByText("toggle"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell().hasAttribute("inert")).toBe(true);
  });
});
