import { afterEach, describe, expect, it } from "vitest";

import {
  getActiveWorkflowPath,
  onActiveWorkflowPathChange,
  resolveActiveWorkflowPath,
  setActiveWorkflowPath,
  setActiveWorkflowPathProvider,
  type ActiveWorkflowPathChangeDetail,
} from "./activeWorkflowPath";

function recordChanges() {
  const seen: (string | null)[] = [];
  const stop = onActiveWorkflowPathChange((event) => seen.push(event.detail.path));
  return { seen, stop };
}

afterEach(() => {
  setActiveWorkflowPathProvider(null);
  setActiveWorkflowPath(null);
});

describe("active workflow path", () => {
  it("stores the trimmed path and announces each change once", () => {
    const { seen, stop } = recordChanges();
    setActiveWorkflowPath("  /flows/Trip/Trip.zvw \n");
    setActiveWorkflowPath("/flows/Trip/Trip.zvw");
    expect(getActiveWorkflowPath()).toBe("/flows/Trip/Trip.zvw");
    setActiveWorkflowPath("");
    setActiveWorkflowPath(null);
    setActiveWorkflowPath(undefined);
    setActiveWorkflowPath("   ");
    expect(getActiveWorkflowPath()).toBeNull();
    setActiveWorkflowPath("/flows/B/B.zvw");
    setActiveWorkflowPath();
    expect(seen).toEqual(["/flows/Trip/Trip.zvw", null, "/flows/B/B.zvw", null]);
    stop();
  });

  it("runs listeners in the order they subscribed and stops one that unsubscribed", () => {
    const order: string[] = [];
    const stopFirst = onActiveWorkflowPathChange(() => order.push("first"));
    const stopSecond = onActiveWorkflowPathChange((event) => order.push(`second ${event.detail.path}`));
    setActiveWorkflowPath("/a.zvw");
    stopFirst();
    setActiveWorkflowPath("/b.zvw");
    stopSecond();
    setActiveWorkflowPath("/c.zvw");
    expect(order).toEqual(["first", "second /a.zvw", "second /b.zvw"]);
  });

  it("is announced as a window event that others can hear without subscribing here", () => {
    const details: ActiveWorkflowPathChangeDetail[] = [];
    const listener = (event: Event) => details.push((event as CustomEvent<ActiveWorkflowPathChangeDetail>).detail);
    window.addEventListener("zuvi-studio:active-workflow-storage-path-changed", listener);
    setActiveWorkflowPath(" /x.zvw ");
    window.removeEventListener("zuvi-studio:active-workflow-storage-path-changed", listener);
    expect(details).toEqual([{ path: "/x.zvw" }]);
  });

  it("answers the current path at once without a provider", async () => {
    setActiveWorkflowPath("/now.zvw");
    await expect(resolveActiveWorkflowPath()).resolves.toBe("/now.zvw");
  });

  it("waits for a pending provider and answers its value even when the path changes meanwhile", async () => {
    let finish: (path: string | null) => void = () => undefined;
    setActiveWorkflowPathProvider(() => new Promise((resolve) => (finish = resolve)));
    let answer: string | null | undefined;
    const resolved = resolveActiveWorkflowPath().then((path) => (answer = path));
    setActiveWorkflowPath("/saved/Other.zvw");
    await Promise.resolve();
    expect(answer).toBeUndefined();
    finish("/drafts/.runtime/Draft/Draft.zvw");
    await resolved;
    expect(answer).toBe("/drafts/.runtime/Draft/Draft.zvw");

    setActiveWorkflowPathProvider(null);
    await expect(resolveActiveWorkflowPath()).resolves.toBe("/saved/Other.zvw");
  });
});
