import { renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { displayDecodeSize, useDisplaySizedPicture, zoomStep } from "./displaySizedImage";

describe("zoomStep", () => {
  it.each([
    // zoom, step
    [0.5, 0.5],
    [0.65, 1],
    [0.75, 1],
    [1, 1],
    [1.01, 2],
    [2, 2],
    // Outside the canvas's range: its nearest end.
    [0.1, 0.5],
    [8, 2],
    // Unknown: sharp rather than small.
    [Number.NaN, 2],
    [0, 2],
    [-1, 2],
  ])("zoom %d takes the step %d", (zoom, step) => {
    expect(zoomStep(zoom)).toBe(step);
  });
});

describe("displayDecodeSize", () => {
  it.each([
    // natural size, box width, pixel ratio, zoom, decode size
    [{ width: 1280, height: 720 }, 256, 1, 2, { width: 512, height: 288 }],
    [{ width: 1280, height: 720 }, 256, 2, 2, { width: 1024, height: 576 }],
    [{ width: 3000, height: 1000 }, 300, 1.5, 2, { width: 900, height: 300 }],
    // Sized to the zoom the canvas shows it at, not to its highest.
    [{ width: 1280, height: 720 }, 320, 1, 0.75, { width: 320, height: 180 }],
    [{ width: 1280, height: 720 }, 320, 1, 1.5, { width: 640, height: 360 }],
    [{ width: 1280, height: 720 }, 320, 2, 0.5, { width: 320, height: 180 }],
    // Never smaller than one pixel high.
    [{ width: 10000, height: 1 }, 64, 1, 2, { width: 128, height: 1 }],
    // No larger than the picture: it is used as it is.
    [{ width: 1280, height: 720 }, 640, 1, 2, undefined],
    [{ width: 1280, height: 720 }, 320, 2, 2, undefined],
    [{ width: 1280, height: 720 }, 640, 2, 1, undefined],
    [{ width: 400, height: 300 }, 320, 1, 2, undefined],
    // Nothing known yet: nothing to scale to.
    [{ width: 1280, height: 720 }, 0, 1, 1, undefined],
    [{ width: 0, height: 0 }, 256, 1, 1, undefined],
    // A pixel ratio the screen does not give counts as 1.
    [{ width: 1280, height: 720 }, 256, Number.NaN, 2, { width: 512, height: 288 }],
    [{ width: 1280, height: 720 }, 256, 0, 2, { width: 512, height: 288 }],
  ])("a %o picture in a %d px box at ratio %d and zoom %d decodes at %o", (natural, box, ratio, zoom, expected) => {
    expect(displayDecodeSize(natural, box, ratio, zoom)).toEqual(expected);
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
    const { result, unmount, rerender } = renderHook(({ url, box, zoom }) => useDisplaySizedPicture(url, box, zoom), {
      initialProps: { url: "http://asset.localhost:1/s/a.png", box: 256, zoom: 2 },
    });
    // Nothing is shown until the copy exists: the original would be decoded whole.
    expect(result.current).toBeUndefined();
    await waitFor(() => expect(result.current?.url).toBe("blob:copy-1"));
    expect(result.current?.natural).toEqual({ width: 1280, height: 720 });
    expect(drawn).toEqual([{ width: 512, height: 288 }]);
    expect(closed).toHaveBeenCalled();

    // A wider box: the copy already made stays shown until the new one is there, then goes.
    rerender({ url: "http://asset.localhost:1/s/a.png", box: 320, zoom: 2 });
    expect(result.current?.url).toBe("blob:copy-1");
    await waitFor(() => expect(result.current?.url).toBe("blob:copy-2"));
    expect(drawn).toEqual([{ width: 512, height: 288 }, { width: 640, height: 360 }]);
    expect(revoke).toHaveBeenCalledWith("blob:copy-1");

    // Zoomed out: a smaller copy takes the place of the larger one; within the same step, none.
    rerender({ url: "http://asset.localhost:1/s/a.png", box: 320, zoom: 0.75 });
    expect(result.current?.url).toBe("blob:copy-2");
    await waitFor(() => expect(result.current?.url).toBe("blob:copy-3"));
    expect(drawn.at(-1)).toEqual({ width: 320, height: 180 });
    expect(revoke).toHaveBeenCalledWith("blob:copy-2");
    const fetches = vi.mocked(fetch).mock.calls.length;
    rerender({ url: "http://asset.localhost:1/s/a.png", box: 320, zoom: 0.9 });
    // A copy begins with a fetch of the picture as the view changes: with none
    // begun, none can be drawn later.
    expect(vi.mocked(fetch).mock.calls.length).toBe(fetches);
    expect(result.current?.url).toBe("blob:copy-3");
    expect(drawn).toHaveLength(3);

    // Another picture: the last copy goes.
    rerender({ url: "http://asset.localhost:1/s/b.png", box: 256, zoom: 2 });
    await waitFor(() => expect(result.current?.url).toBe("blob:copy-4"));
    expect(revoke).toHaveBeenCalledWith("blob:copy-3");
    unmount();
    expect(revoke).toHaveBeenCalledWith("blob:copy-4");
  });

  it("keeps the original where no copy is worth making or possible", async () => {
    const { create } = stubDecoding();
    // A picture no larger than its box.
    const large = renderHook(() => useDisplaySizedPicture("http://asset.localhost:1/s/a.png", 1280, 2));
    await waitFor(() => expect(large.result.current?.url).toBe("http://asset.localhost:1/s/a.png"));
    expect(large.result.current?.natural).toEqual({ width: 1280, height: 720 });

    // A fetch the page may not read.
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Load failed"))));
    const remote = renderHook(() => useDisplaySizedPicture("https://cdn.example/a.png", 256, 1));
    await waitFor(() => expect(remote.result.current?.url).toBe("https://cdn.example/a.png"));

    // A box not laid out yet: nothing until it is, as the original would be decoded whole.
    expect(renderHook(() => useDisplaySizedPicture("http://asset.localhost:1/s/a.png", 0, 1)).result.current).toBeUndefined();
    // A page without bitmap decoding: the original at once.
    vi.stubGlobal("createImageBitmap", undefined);
    expect(renderHook(() => useDisplaySizedPicture("http://asset.localhost:1/s/a.png", 256, 1)).result.current).toEqual({
      url: "http://asset.localhost:1/s/a.png",
    });
    expect(renderHook(() => useDisplaySizedPicture(undefined, 256, 1)).result.current).toBeUndefined();
    expect(create).not.toHaveBeenCalled();
  });
});
