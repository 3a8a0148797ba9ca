// The audio player's waveform, which is also its position slider: a press
// or a drag seeks to the point under the pointer.

import type { RefObject } from "react";

import { useSettingsTranslation } from "../../i18n";
import type { Peak } from "./audioAnalysis";
import { playedFraction, pointerFraction } from "./mediaTransport";

export interface AudioWaveformProps {
  waveform: RefObject<HTMLDivElement | null>;
  peaks: Peak[];
  time: number;
  duration: number | undefined;
  onSeek(seconds: number): void;
}

export function AudioWaveform({ waveform, peaks, time, duration, onSeek }: AudioWaveformProps) {
  const { t } = useSettingsTranslation();
  const played = playedFraction(time, duration);
  const count = peaks.length;
  const seekTo = (clientX: number) => {
    const box = waveform.current?.getBoundingClientRect();
    const fraction = box === undefined ? undefined : pointerFraction(clientX, box);
    if (fraction !== undefined && duration !== undefined) onSeek(fraction * duration);
  };
  return (
    <div
      ref={waveform}
      className="graph-node-audio-waveform"
      role="slider"
      tabIndex={0}
      aria-label={t("workflowCanvas.audio.position")}
      title={t("workflowCanvas.audio.position")}
      aria-valuemin={0}
      aria-valuemax={Math.round((duration ?? 0) * 10)}
      aria-valuenow={Math.round(time * 10)}
      data-peaks={count}
      onPointerDown={(event) => {
        event.currentTarget.setPointerCapture?.(event.pointerId);
        seekTo(event.clientX);
      }}
      onPointerMove={(event) => {
        if (event.buttons !== 0) seekTo(event.clientX);
      }}
    >
      <svg viewBox={`0 0 ${Math.max(1, count)} 100`} preserveAspectRatio="none" aria-hidden="true">
        <line className="graph-node-audio-midline" x1={0} x2={count} y1={50} y2={50} />
        {peaks.map((peak, index) => (
          <line
            key={index}
            className={index / Math.max(1, count - 1) <= played ? "played" : undefined}
            x1={index + 0.5}
            x2={index + 0.5}
            y1={50 - 46 * peak.max}
            y2={50 - 46 * peak.min}
          />
        ))}
        <line className="graph-node-audio-marker" x1={played * count} x2={played * count} y1={0} y2={100} />
      </svg>
    </div>
  );
}
