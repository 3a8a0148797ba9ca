// The audio player's spectrum: an analyser between the audio element and the
// speakers, read at every frame while playing. The element's source node can
// be made only once per element, so the graph lives as long as the player.

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

import { DEFAULT_NYQUIST_HZ, SPECTRUM_FFT_SIZE, SPECTRUM_SMOOTHING, flatBars, spectrumBars } from "./audioAnalysis";

export interface Spectrum {
  bars: number[];
  nyquistHz: number;
  /** Makes the graph (once) and resumes a suspended context; call before playing. */
  prepare(): Promise<void>;
  start(): void;
  stop(): void;
}

interface Graph {
  context: AudioContext;
  analyser: AnalyserNode;
}

export function useSpectrum(audio: RefObject<HTMLAudioElement | null>, enabled: boolean): Spectrum {
  const graph = useRef<Graph | null>(null);
  const failed = useRef(false);
  const frame = useRef<number | undefined>(undefined);
  const [bars, setBars] = useState(flatBars);
  const [nyquistHz, setNyquistHz] = useState(DEFAULT_NYQUIST_HZ);

  const stop = useCallback(() => {
    if (frame.current !== undefined) cancelAnimationFrame(frame.current);
    frame.current = undefined;
    setBars(flatBars());
  }, []);

  const prepare = useCallback(async () => {
    const element = audio.current;
    if (!enabled || element === null || failed.current) return;
    try {
      if (graph.current === null) {
        const context = new AudioContext();
        const analyser = context.createAnalyser();
        analyser.fftSize = SPECTRUM_FFT_SIZE;
        analyser.smoothingTimeConstant = SPECTRUM_SMOOTHING;
        const source = context.createMediaElementSource(element);
        source.connect(analyser);
        // Routed through the analyser only, the element would fall silent.
        source.connect(context.destination);
        graph.current = { context, analyser };
        setNyquistHz(context.sampleRate / 2);
      }
      if (graph.current.context.state === "suspended") await graph.current.context.resume();
    } catch (error) {
      failed.current = true;
      console.warn("Audio spectrum is unavailable for this source.", error);
    }
  }, [audio, enabled]);

  const start = useCallback(() => {
    const current = graph.current;
    if (current === null || frame.current !== undefined) return;
    const bins = new Uint8Array(current.analyser.frequencyBinCount);
    const tick = () => {
      current.analyser.getByteFrequencyData(bins);
      setBars(spectrumBars(bins));
      frame.current = requestAnimationFrame(tick);
    };
    frame.current = requestAnimationFrame(tick);
  }, []);

  useEffect(
    () => () => {
      if (frame.current !== undefined) cancelAnimationFrame(frame.current);
      void graph.current?.context.close().catch(() => undefined);
      graph.current = null;
    },
    [],
  );

  return { bars, nyquistHz, prepare, start, stop };
}
