// A node's picture decoded at the size the node can show it, not at the size
// of the file: the engine keeps every shown picture decoded, and a graph of
// generated pictures would otherwise hold several megabytes of pixels per
// node. The picture is decoded once, scaled down and handed to the <img> as a
// small file of its own; the full-size pixels live only for that moment.

import { useEffect, useState } from "react";

/** The canvas's zoom range: a copy is made for a power of two within it. */
const LEAST_ZOOM_STEP = 0.5;
const MOST_ZOOM_STEP = 2;

export interface PictureSize {
  width: number;
  height: number;
}

/**
 * The zoom a copy is made for: the smallest power of two at or above `zoom`,
 * within the canvas's range, so that the picture stays sharp until the next
 * step and zooming makes a new copy only now and then. An unknown zoom takes
 * the highest step: sharp rather than small.
 */
export function zoomStep(zoom: number): number {
  if (!(Number.isFinite(zoom) && zoom > 0)) return MOST_ZOOM_STEP;
  const step = 2 ** Math.ceil(Math.log2(zoom) - 1e-9);
  return Math.min(MOST_ZOOM_STEP, Math.max(LEAST_ZOOM_STEP, step));
}

/**
 * The size to decode a picture of `natural` size at, for a box `boxWidth`
 * CSS pixels wide on a screen of `pixelRatio`, seen at the canvas zoom
 * `zoom`; none when the picture is no larger than that already (scaling it
 * would only cost time).
 */
export function displayDecodeSize(natural: PictureSize, boxWidth: number, pixelRatio: number, zoom: number): PictureSize | undefined {
  if (!(natural.width > 0 && natural.height > 0 && boxWidth > 0)) return undefined;
  const ratio = Number.isFinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1;
  const width = Math.ceil(boxWidth * ratio * zoomStep(zoom));
  if (width >= natural.width) return undefined;
  return { width, height: Math.max(1, Math.round((natural.height * width) / natural.width)) };
}

export interface DisplaySizedPicture {
  /** The URL for the <img>: a small copy, or the original when none was made. */
  url: string;
  /** The original picture's size, for its aspect ratio. */
  natural?: PictureSize;
}

interface Made extends DisplaySizedPicture {
  source: string;
  made?: string;
}

async function scaledCopy(source: string, boxWidth: number, zoom: number, signal: AbortSignal): Promise<Made> {
  const original: Made = { source, url: source };
  const response = await fetch(source, { signal });
  if (!response.ok) return original;
  const full = await createImageBitmap(await response.blob());
  const natural = { width: full.width, height: full.height };
  try {
    const size = displayDecodeSize(natural, boxWidth, window.devicePixelRatio, zoom);
    if (size === undefined || signal.aborted) return { ...original, natural };
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d");
    if (context === null) return { ...original, natural };
    context.imageSmoothingQuality = "high";
    context.drawImage(full, 0, 0, size.width, size.height);
    full.close();
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    canvas.width = 0;
    canvas.height = 0;
    if (blob === null) return { ...original, natural };
    const made = URL.createObjectURL(blob);
    return { source, url: made, made, natural };
  } finally {
    full.close();
  }
}

/**
 * The picture at `source` for a box `boxWidth` CSS pixels wide seen at the
 * canvas zoom `zoom`; undefined while the first small copy is made or the box
 * is not laid out yet (the original would be decoded whole meanwhile). A copy
 * made for another width or zoom step stays shown until the new one is there.
 * Where the page cannot make one (no bitmap decoding, a fetch the page may
 * not read), the original.
 */
export function useDisplaySizedPicture(source: string | undefined, boxWidth: number, zoom: number): DisplaySizedPicture | undefined {
  const [made, setMade] = useState<Made | null>(null);
  const decodes = typeof createImageBitmap === "function";
  const step = zoomStep(zoom);

  useEffect(() => {
    if (!decodes || source === undefined || boxWidth <= 0) return undefined;
    const abort = new AbortController();
    scaledCopy(source, boxWidth, step, abort.signal)
      .catch(() => ({ source, url: source }) as Made)
      .then((result) => {
        if (!abort.signal.aborted) setMade(result);
        else if (result.made !== undefined) URL.revokeObjectURL(result.made);
      });
    return () => abort.abort();
  }, [decodes, source, boxWidth, step]);

  // A copy goes once another takes its place or the view goes.
  const copy = made?.made;
  useEffect(() => (copy === undefined ? undefined : () => URL.revokeObjectURL(copy)), [copy]);

  if (source === undefined) return undefined;
  if (!decodes) return { url: source };
  return made !== null && made.source === source ? made : undefined;
}
