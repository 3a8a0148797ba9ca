import { renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { displayDecodeSize, useDisplaySizedPicture } from "./displaySizedImage";

describe("displayDecodeSize", () => {
  it.each([
    // natural size, box width, pixel ratio, decode size
    [{ width: 1280, height: 720 }, 256, 1, { width: 512, height: 288 }],
    [{ width: 1280, height: 720 }, 256, 2, { width: 1024, height: 576 }],
    [{ width: 3000, height: 1000 }, 300, 1.5, { width: 900, height: 300 }],
    // Never smaller than one pixel high.
    [{ width: 10000, height: 1 }, 64, 1, { width: 128, height: 1 }],
    // No larger than the picture: it is used as it is.
    [{ width: 1280, height: 720 }, 640, 1, undefined],
    [{ width: 1280, height: 720 }, 320, 2, undefined],
    [{ width: 400, height: 300 }, 320, 1, undefined],
    // Nothing known yet: nothing to scale to.
    [{ width: 1280, height: 720 }, 0, 1, undefined],
    [{ width: 0, height: 0 }, 256, 1, undefined],
    // A pixel ratio the screen does not give counts as 1.
    [{ width: 1280, height: 720 }, 256, Number.NaN, { width: 512, height: 288 }],
    [{ width: 1280, height: 720 }, 256, 0, { width: 512, height: 288 }],
  ])("a %o picture in a %d px box at ratio %d decodes at %o", (natural, box, ratio, expected) => {
    expect(displayDecodeSize(natural, box, ratio)).toEqual(expected);
  });
});

describe("useDisplaySizedPicture", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** A page that decodes every picture as 1280x720 and draws into canvases that record their size. */
  function stubDecoding() {
    const drawn: Array<{ width: number; height: number }> = [];
    const closed = vi.fn();
    vi.stubGlobal("fetch", vi.fn(async () => ({ ok: true, blob: async () => new Blob(["png"]) })));
    vi.stubGlobal("createImageBitmap", vi.fn(async () => ({ width: 1280, height: 720, close: closed })));
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
      const canvas = this;
      return {
        imageSmoothingQuality: "low",
        drawImage: (_: unknown, _x: number, _y: number, width: number, height: number) => {
          drawn.push({ width: canvas.width, height: canvas.height });
          expect([width, height]).toEqual([canvas.width, canvas.height]);
        },
      } as unknown as CanvasRenderingContext2D;
    });
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((done) => done(new Blob(["small"])));
    let next = 0;
    const create = vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:copy-${(next += 1)}`);
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => undefined);
    return { drawn, closed, create, revoke };
  }

  it("answers a small copy with the original's size, and lets the copy go when done", async () => {
    const { drawn, closed, revoke } = stubDecoding();
    const { result, unmount, rerender } = renderHook(({ url, box }) => useDisplaySizedPicture(url, box), {
      initialProps: { url: "http://asset.localhost:1/s/a.png", box: 256 },
    });
    // Nothing is shown until the copy exists: the original would be decoded whole.
    expect(result.current).toBeUndefined();
    await waitFor(() => expect(result.current?.url).toBe("blob:copy-1"));
    expect(result.current?.natural).toEqual({ width: 1280, height: 720 });
    expect(drawn).toEqual([{ width: 512, height: 288 }]);
    expect(closed).toHaveBeenCalled();

    // A wider box: the copy already made stays shown until the new one is there, then goes.
    rerender({ url: "http://asset.localhost:1/s/a.png", box: 320 });
    expect(result.current?.url).toBe("blob:copy-1");
    await waitFor(() => expect(result.current?.url).toBe("blob:copy-2"));
    expect(drawn).toEqual([{ width: 512, height: 288 }, { width: 640, height: 360 }]);
    expect(revoke).toHaveBeenCalledWith("blob:copy-1");

    // Another picture: the last copy goes.
    rerender({ url: "http://asset.localhost:1/s/b.png", box: 256 });
    await waitFor(() => expect(result.current?.url).toBe("blob:copy-3"));
    expect(revoke).toHaveBeenCalledWith("blob:copy-2");
    unmount();
    expect(revoke).toHaveBeenCalledWith("blob:copy-3");
  });

  it("keeps the original where no copy is worth making or possible", async () => {
    const { create } = stubDecoding();
    // A picture no larger than its box.
    const large = renderHook(() => useDisplaySizedPicture("http://asset.localhost:1/s/a.png", 1280));
    await waitFor(() => expect(large.result.current?.url).toBe("http://asset.localhost:1/s/a.png"));
    expect(large.result.current?.natural).toEqual({ width: 1280, height: 720 });

    // A fetch the page may not read.
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Load failed"))));
    const remote = renderHook(() => useDisplaySizedPicture("https://cdn.example/a.png", 256));
    await waitFor(() => expect(remote.result.current?.url).toBe("https://cdn.example/a.png"));

    // A box not laid out yet: nothing until it is, as the original would be decoded whole.
    expect(renderHook(() => useDisplaySizedPicture("http://asset.localhost:1/s/a.png", 0)).result.current).toBeUndefined();
    // A page without bitmap decoding: the original at once.
    vi.stubGlobal("createImageBitmap", undefined);
    expect(renderHook(() => useDisplaySizedPicture("http://asset.localhost:1/s/a.png", 256)).result.current).toEqual({
      url: "http://asset.localhost:1/s/a.png",
    });
    expect(renderHook(() => useDisplaySizedPicture(undefined, 256)).result.current).toBeUndefined();
    expect(create).not.toHaveBeenCalled();
  });
});
