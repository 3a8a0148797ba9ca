// A node's audio player: play, the time, a waveform to seek on, loop, the
// live spectrum and the lyrics of generated music. Pointer presses and the
// wheel stay inside: the canvas must not pan while the user seeks or scrolls.

import { Pause, Play, Repeat, Repeat1 } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type SyntheticEvent, type WheelEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { FLAT_BAR, frequencyLabels, playerClock } from "./audioAnalysis";
import { hasLyrics, lyricMarks, type ShownLyrics } from "./lyricsLines";
import { readPlayback, writePlayback } from "./playbackMemory";
import { useAudioPeaks } from "./useAudioPeaks";
import { useSpectrum } from "./useSpectrum";

export interface AudioPlayerProps {
  src: string;
  /** The spectrum needs the samples, which the window gives only for its own or local sources. */
  spectrum: boolean;
  lyrics: ShownLyrics;
  memoryKey: string;
  onError(event: SyntheticEvent<HTMLAudioElement>): void;
}

const stop = (event: PointerEvent | WheelEvent) => event.stopPropagation();

export function AudioPlayer({ src, spectrum: spectrumEnabled, lyrics, memoryKey, onError }: AudioPlayerProps) {
  const { t } = useSettingsTranslation();
  const audio = useRef<HTMLAudioElement | null>(null);
  const waveform = useRef<HTMLDivElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [elementDuration, setElementDuration] = useState<number | undefined>(undefined);
  const [loop, setLoop] = useState(() => readPlayback(memoryKey).loop);
  const { peaks, decodedDuration } = useAudioPeaks(src, waveform);
  const spectrum = useSpectrum(audio, spectrumEnabled);
  const duration = elementDuration ?? decodedDuration;
  const withLyrics = hasLyrics(lyrics);

  useEffect(() => {
    writePlayback(memoryKey, { loop });
  }, [memoryKey, loop]);

  useEffect(() => {
    const element = audio.current;
    return () => {
      if (element === null) return;
      writePlayback(memoryKey, { time: element.currentTime });
      element.pause();
    };
  }, [memoryKey]);

  const play = async () => {
    const element = audio.current;
    if (element === null) return;
    try {
      element.muted = false;
      element.volume = 1;
      await spectrum.prepare();
      await element.play();
      spectrum.start();
    } catch (error) {
      console.warn("Audio playback failed.", error);
    }
  };
  const toggle = () => {
    const element = audio.current;
    if (element === null) return;
    if (element.paused) void play();
    else element.pause();
  };

  const seekTo = (clientX: number) => {
    const element = audio.current;
    const box = waveform.current?.getBoundingClientRect();
    if (element === null || box === undefined || box.width <= 0 || duration === undefined) return;
    const fraction = Math.min(1, Math.max(0, (clientX - box.left) / box.width));
    element.currentTime = fraction * duration;
    setTime(element.currentTime);
  };

  const played = duration !== undefined && duration > 0 ? Math.min(1, time / duration) : 0;
  const count = peaks.length;
  const labels = frequencyLabels(spectrum.nyquistHz);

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
        loop={loop}
        // Without it the samples of a loopback source reach the analyser as silence.
        crossOrigin={/^https?:/i.test(src) ? "anonymous" : undefined}
        onLoadedMetadata={(event) => {
          const element = event.currentTarget;
          if (Number.isFinite(element.duration) && element.duration > 0) setElementDuration(element.duration);
          const resume = readPlayback(memoryKey).time;
          if (resume > 0) element.currentTime = resume;
        }}
        onTimeUpdate={(event) => setTime(event.currentTarget.currentTime)}
        onPlay={() => setPlaying(true)}
        onPause={() => {
          setPlaying(false);
          spectrum.stop();
        }}
        onEnded={() => {
          setPlaying(false);
          spectrum.stop();
        }}
        onError={onError}
      />
      <div className="graph-node-audio-row">
        <button
          type="button"
          aria-label={playing ? t("workflowCanvas.audio.pauseAudio") : t("workflowCanvas.audio.playAudio")}
          title={playing ? t("workflowCanvas.audio.pause") : t("workflowCanvas.audio.play")}
          onClick={toggle}
        >
          {playing ? <Pause size={13} aria-hidden="true" /> : <Play size={13} aria-hidden="true" />}
        </button>
        <span className="graph-node-audio-time">
          {playerClock(time)} / {duration === undefined ? "--:--" : playerClock(duration)}
        </span>
        <button
          type="button"
          aria-label={loop ? t("workflowCanvas.audio.playOnceAudio") : t("workflowCanvas.audio.loopAudio")}
          title={loop ? t("workflowCanvas.audio.once") : t("workflowCanvas.audio.loop")}
          aria-pressed={loop}
          onClick={() => setLoop((before) => !before)}
        >
          {loop ? <Repeat1 size={13} aria-hidden="true" /> : <Repeat size={13} aria-hidden="true" />}
        </button>
      </div>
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
      {spectrumEnabled ? (
        <div className="graph-node-audio-spectrum" aria-hidden="true">
          <div className="graph-node-audio-bars">
            {spectrum.bars.map((value, index) => {
              const shown = playing ? value : FLAT_BAR;
              return (
                <span
                  key={index}
                  style={{ transform: `scaleY(${0.16 + 0.84 * shown})`, opacity: playing ? 0.48 + 0.46 * shown : 0.36 }}
                />
              );
            })}
          </div>
          <div className="graph-node-audio-frequencies">
            {labels.map((label, index) => (
              <span key={index}>{label}</span>
            ))}
          </div>
        </div>
      ) : null}
      {withLyrics ? <LyricsBox lyrics={lyrics} time={time} /> : null}
    </div>
  );
}

function LyricsBox({ lyrics, time }: { lyrics: ShownLyrics; time: number }) {
  const box = useRef<HTMLDivElement | null>(null);
  const marks = lyricMarks(lyrics.aligned, time);
  const current = marks.indexOf("current");

  useLayoutEffect(() => {
    const container = box.current;
    const line = container?.querySelector<HTMLElement>(".current");
    if (container === null || container === undefined || line === null || line === undefined) return;
    container.scrollTop = line.offsetTop - container.clientHeight / 2 + line.clientHeight / 2;
  }, [current]);

  return (
    <div ref={box} className="graph-node-audio-lyrics nowheel" onWheel={stop}>
      {lyrics.aligned.length > 0
        ? lyrics.aligned.map((line, index) => (
            <p key={index} className={marks[index]}>
              {line.text}
            </p>
          ))
        : lyrics.plain.map((line, index) => <p key={index}>{line}</p>)}
    </div>
  );
}
