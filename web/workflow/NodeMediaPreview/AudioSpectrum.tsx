// The live spectrum under the audio player: bars that move while the audio
// plays and lie flat while it is paused, over their frequency labels.

import { FLAT_BAR, frequencyLabels } from "./audioAnalysis";

export function AudioSpectrum({ bars, nyquistHz, playing }: { bars: number[]; nyquistHz: number; playing: boolean }) {
  return (
    <div className="graph-node-audio-spectrum" aria-hidden="true">
      <div className="graph-node-audio-bars">
        {bars.map((value, index) => {
          const shown = playing ? value : FLAT_BAR;
          return (
            <span key={index} style={{ transform: `scaleY(${0.16 + 0.84 * shown})`, opacity: playing ? 0.48 + 0.46 * shown : 0.36 }} />
          );
        })}
      </div>
      <div className="graph-node-audio-frequencies">
        {frequencyLabels(nyquistHz).map((label, index) => (
          <span key={index}>{label}</span>
        ))}
      </div>
    </div>
  );
}
