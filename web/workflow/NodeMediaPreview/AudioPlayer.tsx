// A node's audio player: play, the time, a waveform to seek on, loop, the
// live spectrum and the lyrics of generated music. Pointer presses and the
// wheel stay inside: the canvas must not pan while the user seeks or scrolls.

import { useRef, useState, type PointerEvent, type SyntheticEvent, type WheelEvent } from "react";

import { useBlobReplay } from "../blobReplay/useBlobReplay";
import { playerClock } from "./audioAnalysis";
import { AudioSpectrum } from "./AudioSpectrum";
import { AudioWaveform } from "./AudioWaveform";
import { hasLyrics, type ShownLyrics } from "./lyricsLines";
import { LyricsBox } from "./LyricsBox";
import { LoopButton, PlayButton } from "./TransportButtons";
import { useAudioPeaks } from "./useAudioPeaks";
import { useMediaTransport } from "./useMediaTransport";
import { useSpectrum, type Spectrum } from "./useSpectrum";

export interface AudioPlayerProps {
  src: string;
  /** The Blob `src` was made of, when the studio holds it: a lost read of it is played again. */
  blob?: Blob | undefined;
  /** The spectrum needs the samples, which the window gives only for its own or local sources. */
  spectrum: boolean;
  lyrics: ShownLyrics;
  memoryKey: string;
  onError(event: SyntheticEvent<HTMLAudioElement>): void;
}

const stop = (event: PointerEvent | WheelEvent) => event.stopPropagation();

/** Plays at full sound, the spectrum's graph made (once) before the first sample. */
async function startAudio(element: HTMLAudioElement, spectrum: Spectrum): Promise<void> {
  element.muted = false;
  element.volume = 1;
  await spectrum.prepare();
  await element.play();
  spectrum.start();
}

const playbackFailed = (error: unknown) => console.warn("Audio playback failed.", error);

export function AudioPlayer({ src, blob, spectrum: spectrumEnabled, lyrics, memoryKey, onError }: AudioPlayerProps) {
  const transport = useMediaTransport<HTMLAudioElement>(memoryKey, { restartAfterEnd: false });
  const { media: audio, playing, time } = transport;
  const waveform = useRef<HTMLDivElement | null>(null);
  const [elementDuration, setElementDuration] = useState<number | undefined>(undefined);
  const { peaks, decodedDuration } = useAudioPeaks(src, waveform);
  const spectrum = useSpectrum(audio, spectrumEnabled);
  const duration = elementDuration ?? decodedDuration;
  const withLyrics = hasLyrics(lyrics);
  const replay = useBlobReplay<HTMLAudioElement>({ url: src, blob }, (element) => startAudio(element, spectrum), playbackFailed);
  const toggle = () => transport.toggle(replay.play, replay.paused);

  return (
    <div
      className={`graph-node-audio-player nodrag nopan ${withLyrics ? "has-lyrics" : "no-lyrics"}${playing ? " is-playing" : ""}`}
      onPointerDown={stop}
      onWheel={stop}
    >
      <audio
        ref={audio}
        src={src}
        preload="metadata"
        loop={transport.loop}
        // Without it the samples of a loopback source reach the analyser as silence.
        crossOrigin={/^https?:/i.test(src) ? "anonymous" : undefined}
        onLoadedMetadata={(event) => {
          const element = event.currentTarget;
          const known = Number.isFinite(element.duration) && element.duration > 0;
          if (known) setElementDuration(element.duration);
          transport.resume(element, known ? element.duration : 0);
        }}
        onTimeUpdate={transport.onTimeUpdate}
        onPlay={transport.played}
        onPause={() => {
          transport.paused();
          spectrum.stop();
        }}
        onEnded={() => {
          transport.finished();
          spectrum.stop();
        }}
        onError={(event) => {
          if (!replay.errored(event.currentTarget)) onError(event);
        }}
      />
      <div className="graph-node-audio-row">
        <PlayButton kind="audio" playing={playing} onClick={toggle} />
        <span className="graph-node-audio-time">
          {playerClock(time)} / {duration === undefined ? "--:--" : playerClock(duration)}
        </span>
        <LoopButton kind="audio" loop={transport.loop} onClick={transport.toggleLoop} />
      </div>
      <AudioWaveform waveform={waveform} peaks={peaks} time={time} duration={duration} onSeek={transport.seek} />
      {spectrumEnabled ? <AudioSpectrum bars={spectrum.bars} nyquistHz={spectrum.nyquistHz} playing={playing} /> : null}
      {withLyrics ? <LyricsBox lyrics={lyrics} time={time} /> : null}
    </div>
  );
}
