// The decoded samples behind a waveform, read once per source and reduced to
// as many peaks as the drawing's width deserves.

import { useEffect, useMemo, useRef, useState, type RefObject } from "react";

import { PEAKS_BEFORE_MEASURE, computePeaks, peakCountFor, type Peak } from "./audioAnalysis";

type DecodingContext = Pick<BaseAudioContext, "decodeAudioData">;

let decoder: DecodingContext | null = null;

// One context decodes every waveform: each node owning a live context would
// soon hit the window's limit on them.
function sharedDecoder(): DecodingContext | null {
  if (decoder !== null) return decoder;
  if (typeof OfflineAudioContext === "function") decoder = new OfflineAudioContext(1, 1, 44100);
  else if (typeof AudioContext === "function") decoder = new AudioContext();
  return decoder;
}

interface Decoded {
  url: string;
  buffer: AudioBuffer | null;
}

export interface AudioPeaks {
  peaks: Peak[];
  /** Seconds of the decoded audio, when decoding worked. */
  decodedDuration: number | undefined;
}

export function useAudioPeaks(url: string | undefined, waveform: RefObject<HTMLElement | null>): AudioPeaks {
  const [count, setCount] = useState(PEAKS_BEFORE_MEASURE);
  const [decoded, setDecoded] = useState<Decoded | null>(null);
  const countRef = useRef(count);
  countRef.current = count;

  useEffect(() => {
    const element = waveform.current;
    if (element === null) return undefined;
    const measure = () => {
      const width = element.getBoundingClientRect().width;
      const next = peakCountFor(width, countRef.current);
      if (next !== countRef.current) setCount(next);
    };
    measure();
    if (typeof ResizeObserver !== "function") return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [waveform]);

  useEffect(() => {
    if (url === undefined) return undefined;
    const abort = new AbortController();
    let live = true;
    (async () => {
      const response = await fetch(url, { cache: "force-cache", signal: abort.signal });
      if (!response.ok) throw new Error(`Failed to fetch audio: ${response.status}`);
      const bytes = await response.arrayBuffer();
      const context = sharedDecoder();
      if (context === null) throw new Error("No audio decoder");
      return context.decodeAudioData(bytes);
    })().then(
      (buffer) => {
        if (live) setDecoded({ url, buffer });
      },
      (error: unknown) => {
        if (!live) return;
        console.warn("Audio waveform is unavailable for this source.", error);
        setDecoded({ url, buffer: null });
      },
    );
    return () => {
      live = false;
      abort.abort();
    };
  }, [url]);

  const buffer = decoded !== null && decoded.url === url ? decoded.buffer : null;
  const peaks = useMemo(() => computePeaks(buffer, count), [buffer, count]);
  return { peaks, decodedDuration: buffer?.duration };
}
