// The update item of the account menu as the studio wires it: the shell's
// update state driven by the update client, against the host mock.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AccountArea } from "../shell/app/AccountArea";
import { INITIAL_STATUS_MESSAGE, useStatusLineStore } from "../shell/app/statusLineStore";
import { currentStatusLine } from "../shell/app/testing/statusLines";
import type { UpdateService } from "../shell/app/studioServices";
import { INITIAL_UPDATE_STATE, checkOnMenuOpen, useUpdateStateStore } from "../shell/app/updateStateStore";
import { deferred } from "../test/deferred";
import { installHostMock, type HostMock } from "../test/hostMock";
import { composeStudioServices } from "./composeStudio";

const USER = { credits: 10, email: "demo@zuvi.studio", initials: "DC", name: "Demo Creator" };
const OFFER = { rid: 7, available: true, currentVersion: "0.1.70", version: "0.1.71", date: null, body: null, rawJson: {} };
const SIGNATURE_FAILURE = "The update package signature could not be verified.";

/** The account menu as the studio frame holds it: opening it is what starts a check. */
function AccountMenu({ updates }: { updates: UpdateService }) {
  const [open, setOpen] = useState(false);
  const toggle = () => {
    if (!open) checkOnMenuOpen(updates);
    setOpen(!open);
  };
  const none = () => undefined;
  return (
    <AccountArea
      user={USER}
      open={open}
      onToggle={toggle}
      onClose={() => setOpen(false)}
      onRecharge={none}
      onOpenSettings={none}
      onLogout={none}
      updates={updates}
    />
  );
}

function renderMenu() {
  const { updates } = composeStudioServices();
  if (updates === null) throw new Error("the studio has no update service");
  render(<AccountMenu updates={updates} />);
}

/** Lets pending replies arrive, and waits until no check runs (the first one loads the check module). */
async function settle(): Promise<void> {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  await vi.waitFor(() => expect(useUpdateStateStore.getState().status).not.toBe("checking"));
}

const toggleMenu = async () => {
  fireEvent.click(screen.getByRole("button", { name: "Account menu" }));
  await settle();
};
const item = () => document.querySelector<HTMLButtonElement>(".account-update-action");
const detail = () => document.querySelector(".account-update-status");
const statusLine = currentStatusLine;
const pressItem = async () => {
  const button = item();
  if (button === null) throw new Error("no update item");
  fireEvent.click(button);
  await settle();
};

let host: HostMock;

beforeEach(() => {
  useUpdateStateStore.setState(INITIAL_UPDATE_STATE);
  useStatusLineStore.setState({ message: INITIAL_STATUS_MESSAGE });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  useUpdateStateStore.setState(INITIAL_UPDATE_STATE);
});

describe("the update item", () => {
  it("says the updates are for the desktop app in a plain browser", async () => {
    renderMenu();
    await toggleMenu();
    expect(useUpdateStateStore.getState().status).toBe("unsupported");
    expect(detail()?.textContent).toBe("Desktop app only");
    expect(item()?.textContent).toBe("Check for Updates");
    expect(statusLine()).toBe("Updates are only available in the desktop app");
  });

  it("shows the running version when nothing newer is offered", async () => {
    host = installHostMock();
    host.reply("plugin:updater|check", null);
    renderMenu();
    await toggleMenu();
    expect(detail()?.textContent).toBe("ZUVI Studio is up to date. Current version: 0.1.70.");
    expect(statusLine()).toBe("ZUVI Studio is up to date: 0.1.70");
  });

  it("follows an install from the press to the installer, then restarts and frees the update", async () => {
    host = installHostMock();
    host.reply("plugin:updater|check", OFFER);
    const install = deferred<null>();
    host.reply("install_studio_update", () => install.promise);
    renderMenu();
    await toggleMenu();
    expect(item()?.textContent).toBe("Install Update");
    expect(detail()?.textContent).toBe("Update 0.1.71 is available. Current: 0.1.70.");

    // Opening the menu again while the update waits checks nothing.
    await toggleMenu();
    await toggleMenu();
    expect(host.callsOf("plugin:updater|check")).toHaveLength(1);
    expect(item()?.textContent).toBe("Install Update");

    await pressItem();
    expect(item()?.textContent).toBe("Downloading update ");
    expect(item()?.disabled).toBe(true);
    expect(statusLine()).toBe("Downloading update ");

    const channel = host.channelOf(host.lastCall("install_studio_update"), "onEvent");
    const steps: [unknown, string][] = [
      [{ event: "progress", receivedBytes: 0, totalBytes: null }, "Downloading update "],
      [{ event: "progress", receivedBytes: 512, totalBytes: 1024 }, "Downloading update 50%"],
      [{ event: "progress", receivedBytes: 1100, totalBytes: 1024 }, "Downloading update 100%"],
    ];
    for (const [message, label] of steps) {
      act(() => channel.push(message));
      expect(item()?.textContent).toBe(label);
      expect(statusLine()).toBe(label);
    }
    act(() => channel.push({ event: "installing" }));
    expect(item()?.textContent).toBe("Installing update");
    expect(statusLine()).toBe("Installing update 0.1.71");
    expect(host.callsOf("plugin:process|restart")).toHaveLength(0);

    install.resolve(null);
    // The restart's module loads on demand; the update is closed after it.
    await vi.waitFor(() => expect(host.callsOf("plugin:resources|close")).toHaveLength(1));
    expect(host.calls.map((call) => call.command).slice(-2)).toEqual(["plugin:process|restart", "plugin:resources|close"]);
    expect(host.lastCall("plugin:resources|close").wire).toEqual({ rid: 7 });
    expect(useUpdateStateStore.getState().status).toBe("installing");
  });

  it("shows a failed install as an error, frees the update, and checks again on the next press", async () => {
    host = installHostMock();
    host.reply("plugin:updater|check", OFFER);
    host.fail("install_studio_update", SIGNATURE_FAILURE);
    host.fail("plugin:resources|close", "Command plugin:resources|close not allowed by ACL");
    renderMenu();
    await toggleMenu();
    await pressItem();

    expect(detail()?.textContent).toBe(SIGNATURE_FAILURE);
    expect(detail()?.classList.contains("error")).toBe(true);
    expect(item()?.textContent).toBe("Check for Updates");
    expect(statusLine()).toBe("Update check failed");
    expect(host.callsOf("plugin:resources|close").map((call) => call.wire)).toEqual([{ rid: 7 }]);
    expect(host.callsOf("plugin:process|restart")).toHaveLength(0);
    expect(useUpdateStateStore.getState().update).toBeNull();

    host.reply("plugin:updater|check", null);
    await pressItem();
    expect(host.callsOf("plugin:updater|check")).toHaveLength(2);
    expect(host.callsOf("install_studio_update")).toHaveLength(1);
    expect(detail()?.textContent).toBe("ZUVI Studio is up to date. Current version: 0.1.70.");
  });

  it("shows a failed check's text as an error", async () => {
    host = installHostMock();
    host.fail("plugin:updater|check", "Update check failed: HTTP 500");
    renderMenu();
    await toggleMenu();
    expect(detail()?.textContent).toBe("Update check failed: HTTP 500");
    expect(detail()?.classList.contains("error")).toBe(true);
    expect(detail()?.getAttribute("title")).toBe("Update check failed: HTTP 500");
    expect(statusLine()).toBe("Update check failed");
  });

  // The entries below the update item stay under the pointer: the status
  // line's place is there, empty, while the check runs, and the answer fills
  // that same place instead of inserting one.
  it("keeps the status line's place while a check runs, and fills it when the answer comes", async () => {
    host = installHostMock();
    const answer = deferred<null>();
    host.reply("plugin:updater|check", () => answer.promise);
    renderMenu();
    fireEvent.click(screen.getByRole("button", { name: "Account menu" }));
    await vi.waitFor(() => expect(useUpdateStateStore.getState().status).toBe("checking"));
    const menu = document.querySelector(".account-menu");
    const entries = () => [...(menu?.querySelectorAll(".account-update > *, .account-menu > button") ?? [])].map((each) => each.className);
    const reserved = detail();
    expect(reserved?.textContent).toBe("\u00a0");
    expect(reserved?.getAttribute("aria-hidden")).toBe("true");
    const before = entries();

    await act(async () => answer.resolve(null));
    await settle();
    expect(detail()).toBe(reserved);
    expect(reserved?.textContent).toBe("ZUVI Studio is up to date. Current version: 0.1.70.");
    expect(reserved?.hasAttribute("aria-hidden")).toBe(false);
    expect(entries()).toEqual(before);
  });
});
