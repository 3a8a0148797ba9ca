import { afterEach, describe, expect, it, vi } from "vitest";

import { createListeners } from "./listeners";

const news = createListeners<string>("Test");
const removals: (() => void)[] = [];
const listen = (listener: (path: string) => void) => removals.push(news.listen(listener));

afterEach(() => {
  for (const remove of removals.splice(0)) remove();
  vi.restoreAllMocks();
});

describe("a list of listeners", () => {
  it("reaches the listeners after one that throws, and each listening is removed on its own", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const heard: string[] = [];
    listen(() => {
      throw new Error("broken panel");
    });
    const twice = (path: string) => heard.push(path);
    const stopFirst = news.listen(twice);
    listen(twice);

    news.notify("/w/A/outputs/a.png");
    stopFirst();
    news.notify("/w/A/outputs/b.png");

    expect(heard).toEqual(["/w/A/outputs/a.png", "/w/A/outputs/a.png", "/w/A/outputs/b.png"]);
    expect(console.error).toHaveBeenCalledTimes(2);
  });

  it("tells a listener added while the news goes round only of the next value", () => {
    const late: string[] = [];
    listen(() => listen((path) => late.push(path)));
    news.notify("/w/A/outputs/first.png");
    expect(late).toEqual([]);
    news.notify("/w/A/outputs/second.png");
    expect(late).toEqual(["/w/A/outputs/second.png"]);
  });
});
