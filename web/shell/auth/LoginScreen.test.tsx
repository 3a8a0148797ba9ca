import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { LoginScreen, type LoginScreenProps } from "./LoginScreen";

function renderLogin(overrides: Partial<LoginScreenProps> = {}) {
  const props: LoginScreenProps = {
    error: null,
    isLoading: false,
    onClearError: vi.fn(),
    onLogin: vi.fn(() => Promise.resolve(true)),
    ...overrides,
  };
  const view = render(<LoginScreen {...props} />);
  const email = screen.getByLabelText("Email") as HTMLInputElement;
  const password = screen.getByLabelText("Password") as HTMLInputElement;
  const submit = () => screen.getByRole("button");
  return { props, view, email, password, submit };
}

describe("LoginScreen", () => {
  it("is a labelled, draggable panel with the brand mark at five densities", () => {
    const { view } = renderLogin();
    const root = view.container.firstElementChild as HTMLElement;
    expect(root.classList.contains("auth-shell")).toBe(true);
    expect([...root.classList].some((name) => name.startsWith("theme-"))).toBe(true);
    expect(root.getAttribute("data-zuvi-drag-region")).toBe("");
    expect(screen.getByLabelText("ZUVI Studio sign in").classList.contains("login-panel")).toBe(true);
    const mark = view.container.querySelector("img.brand-mark") as HTMLImageElement;
    expect(mark.getAttribute("alt")).toBe("");
    expect(mark.getAttribute("srcset")?.split(", ").map((entry) => entry.split(" ").pop())).toEqual([
      "1x",
      "1.25x",
      "1.5x",
      "2x",
      "3x",
    ]);
  });

  it("enables sign-in only with an address, a password and no sign-in running", () => {
    const { email, password, submit, view, props } = renderLogin();
    expect(submit()).toHaveProperty("disabled", true);
    fireEvent.change(email, { target: { value: "   " } });
    fireEvent.change(password, { target: { value: "secret" } });
    expect(submit()).toHaveProperty("disabled", true);
    fireEvent.change(email, { target: { value: "a@b.c" } });
    expect(submit()).toHaveProperty("disabled", false);

    view.rerender(<LoginScreen {...props} isLoading />);
    expect(submit()).toHaveProperty("disabled", true);
    expect(submit().textContent).toBe("Signing In");
    expect(submit().classList.contains("loading")).toBe(true);
    expect(email.disabled && password.disabled).toBe(true);
  });

  it("clears the error as soon as either field changes", () => {
    const { email, password, props } = renderLogin({ error: "Invalid email or password" });
    expect(screen.getByText("Invalid email or password").classList.contains("login-error")).toBe(true);
    fireEvent.change(email, { target: { value: "x" } });
    fireEvent.change(password, { target: { value: "y" } });
    expect(props.onClearError).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["succeeds", "emptied", true, ""],
    ["fails", "kept", false, " pass word "],
  ])("sends the trimmed address and the password as typed; when it %s the password is %s", async (_name, _kept, ok, left) => {
    const onLogin = vi.fn(() => Promise.resolve(ok));
    const { email, password, view } = renderLogin({ onLogin });
    fireEvent.change(email, { target: { value: "  demo@zuvi.studio " } });
    fireEvent.change(password, { target: { value: " pass word " } });
    fireEvent.submit(view.container.querySelector("form") as HTMLFormElement);

    await waitFor(() => expect(onLogin).toHaveBeenCalledWith("demo@zuvi.studio", " pass word "));
    await waitFor(() => expect(password.value).toBe(left));
    expect(email.value.trim()).toBe("demo@zuvi.studio");
  });
});
