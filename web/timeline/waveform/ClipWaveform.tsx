// A clip's waveform, stretched over the clip: a soft glow under a plain line.

import { memo, useMemo } from "react";

import { useSettingsStore } from "../../shell";
import { WAVEFORM_HEIGHT, WAVEFORM_WIDTH, waveformPath, type WaveformView } from "./waveformPeaks";
import "./clipWaveform.css";

export type ClipWaveformProps = WaveformView;

export const ClipWaveform = memo(function ClipWaveform(props: ClipWaveformProps) {
  const visible = useSettingsStore((state) => state.timelineWaveforms);
  const { peaks, inPointSeconds, clipDurationSeconds, speed, mediaDurationSeconds, volume } = props;
  const path = useMemo(
    () => waveformPath({ peaks, inPointSeconds, clipDurationSeconds, speed, mediaDurationSeconds, volume }),
    [peaks, inPointSeconds, clipDurationSeconds, speed, mediaDurationSeconds, volume],
  );
  if (!visible || path === "") {
    return null;
  }
  return (
    <svg
      className="clip-waveform"
      viewBox={`0 0 ${WAVEFORM_WIDTH} ${WAVEFORM_HEIGHT}`}
      preserveAspectRatio="none"
      aria-hidden="true"
      focusable="false"
    >
      <path className="clip-waveform-glow" d={path} />
      <path className="clip-waveform-line" d={path} />
    </svg>
  );
});
