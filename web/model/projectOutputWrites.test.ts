import { afterEach, describe, expect, it, vi } from "vitest";

import { notifyProjectOutputWritten, onProjectOutputWritten } from "./projectOutputWrites";

const removals: (() => void)[] = [];
const listen = (listener: (path: string) => void) => removals.push(onProjectOutputWritten(listener));

afterEach(() => {
  for (const remove of removals.splice(0)) remove();
  vi.restoreAllMocks();
});

describe("the news of stored files", () => {
  it("reaches the listeners after one that throws, and each listening is removed on its own", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const heard: string[] = [];
    listen(() => {
      throw new Error("broken panel");
    });
    const twice = (path: string) => heard.push(path);
    const stopFirst = onProjectOutputWritten(twice);
    listen(twice);

    notifyProjectOutputWritten("/w/A/outputs/a.png");
    stopFirst();
    notifyProjectOutputWritten("/w/A/outputs/b.png");

    expect(heard).toEqual(["/w/A/outputs/a.png", "/w/A/outputs/a.png", "/w/A/outputs/b.png"]);
    expect(console.error).toHaveBeenCalledTimes(2);
  });

  it("tells a listener added while the news goes round only of the next file", () => {
    const late: string[] = [];
    listen(() => listen((path) => late.push(path)));
    notifyProjectOutputWritten("/w/A/outputs/first.png");
    expect(late).toEqual([]);
    notifyProjectOutputWritten("/w/A/outputs/second.png");
    expect(late).toEqual(["/w/A/outputs/second.png"]);
  });
});
