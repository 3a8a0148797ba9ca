import { act, render, screen } from "@testing-library/react";
import { Suspense, useState } from "react";
import { describe, expect, it } from "vitest";

import { preloadable } from "./preloadable";

function Counter({ label }: { label: string }) {
  const [count, setCount] = useState(0);
  return (
    <button type="button" onClick={() => setCount(count + 1)}>
      {label} {count}
    </button>
  );
}

function deferredModule() {
  let finish!: () => void;
  const gate = new Promise<void>((resolve) => (finish = resolve));
  let loads = 0;
  const component = preloadable(async () => {
    loads += 1;
    await gate;
    return Counter;
  });
  return { component, finish, loads: () => loads };
}

const fallback = <p>waiting</p>;

describe("preloadable", () => {
  it("renders at once, without the fallback, once preloaded", async () => {
    const { component: Preloaded, finish, loads } = deferredModule();
    const preloading = Preloaded.preload();
    finish();
    await preloading;
    render(
      <Suspense fallback={fallback}>
        <Preloaded label="ready" />
      </Suspense>,
    );
    expect(screen.queryByText("waiting")).toBeNull();
    expect(screen.getByRole("button").textContent).toBe("ready 0");
    expect(loads()).toBe(1);
  });

  it("suspends until the module arrives, loads it once, and keeps the element's state after", async () => {
    const { component: Later, finish, loads } = deferredModule();
    const view = render(
      <Suspense fallback={fallback}>
        <Later label="later" />
      </Suspense>,
    );
    expect(screen.getByText("waiting")).toBeTruthy();
    void Later.preload();
    await act(async () => finish());
    expect(await screen.findByText("later 0")).toBeTruthy();
    expect(loads()).toBe(1);

    act(() => screen.getByRole("button").click());
    view.rerender(
      <Suspense fallback={fallback}>
        <Later label="still" />
      </Suspense>,
    );
    expect(screen.getByRole("button").textContent).toBe("still 1");
  });

  it("passes a failed load on to the caller of preload", async () => {
    const Broken = preloadable<object>(() => Promise.reject(new Error("chunk missing")));
    await expect(Broken.preload()).rejects.toThrow("chunk missing");
  });
});
