import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { installHostMock } from "../../test/hostMock";
import { useSettingsStore } from "../settings/settingsStore";
import { CLOSE_GLYPH, MAXIMIZE_GLYPH, MINIMIZE_GLYPH, RESTORE_GLYPH, WindowControls } from "./WindowControls";

const glyphOf = (button: HTMLElement) => button.querySelector("path")?.getAttribute("d");

describe("WindowControls", () => {
  it("renders nothing outside the desktop application", () => {
    const { container } = render(<WindowControls />);
    expect(container.innerHTML).toBe("");
  });

  it("follows the window's maximised state after each resize", async () => {
    const host = installHostMock();
    host.reply("plugin:window|is_maximized", false);
    const { container, unmount } = render(<WindowControls />);
    const group = container.querySelector(".window-controls") as HTMLElement;
    expect(group.classList.contains(`theme-${useSettingsStore.getState().skin}`)).toBe(true);
    await waitFor(() => expect(host.listenerCount("window:resized")).toBe(1));

    const middle = () => screen.getByRole("button", { name: /Maximize|Restore/ });
    expect(middle().getAttribute("title")).toBe("Maximize");
    expect(glyphOf(middle())).toBe(MAXIMIZE_GLYPH);

    host.reply("plugin:window|is_maximized", true);
    act(() => host.emit("window:resized", { width: 1920, height: 1200 }));
    await waitFor(() => expect(middle().getAttribute("aria-label")).toBe("Restore"));
    expect(glyphOf(middle())).toBe(RESTORE_GLYPH);

    unmount();
    expect(host.listenerCount("window:resized")).toBe(0);
  });

  it("minimises, toggles and asks to close through the window, ignoring refusals", async () => {
    const host = installHostMock();
    host.fail("plugin:window|minimize", "Command plugin:window|minimize not allowed by ACL");
    render(<WindowControls />);
    const minimize = screen.getByRole("button", { name: "Minimize" });
    const close = screen.getByRole("button", { name: "Close" });
    expect(glyphOf(minimize)).toBe(MINIMIZE_GLYPH);
    expect(glyphOf(close)).toBe(CLOSE_GLYPH);
    expect(close.classList.contains("window-close")).toBe(true);

    fireEvent.click(minimize);
    fireEvent.click(screen.getByRole("button", { name: "Maximize" }));
    fireEvent.click(close);
    await waitFor(() =>
      expect(host.calls.map((call) => call.command).filter((command) => !command.endsWith("is_maximized"))).toEqual([
        "plugin:window|minimize",
        "plugin:window|toggle_maximize",
        "plugin:window|close",
      ]),
    );
  });
});
