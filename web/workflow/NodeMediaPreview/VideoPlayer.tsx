// A node's own video player. Its controls hide while the video plays so that
// the picture stays clear; its time, loop, volume and mute outlive it in the
// playback memory, so that a player closed by scrolling away resumes.

import { Maximize, Pause, Play, Repeat, Repeat1, Volume2, VolumeX } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type PointerEvent, type SyntheticEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { playerClock } from "./audioAnalysis";
import { readPlayback, writePlayback } from "./playbackMemory";

export const CONTROLS_HIDE_MS = 1500;

export interface VideoPlayerProps {
  src: string;
  poster?: string;
  name: string;
  memoryKey: string;
  autoPlay: boolean;
  /** Called when the video ends without loop: an unselected node closes its player. */
  onEnded(): void;
  onError(event: SyntheticEvent<HTMLVideoElement>): void;
  onMeasured(width: number, height: number): void;
}

const stopPress = (event: PointerEvent) => event.stopPropagation();

export function VideoPlayer({ src, poster, name, memoryKey, autoPlay, onEnded, onError, onMeasured }: VideoPlayerProps) {
  const { t } = useSettingsTranslation();
  const video = useRef<HTMLVideoElement | null>(null);
  const [memory] = useState(() => readPlayback(memoryKey));
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [loop, setLoop] = useState(memory.loop);
  const [muted, setMuted] = useState(memory.muted);
  const [volume, setVolume] = useState(memory.volume);
  const [controlsShown, setControlsShown] = useState(true);
  const pressing = useRef(false);
  const ended = useRef(false);
  const started = useRef(false);
  const hideTimer = useRef<number | undefined>(undefined);

  const clearHide = () => window.clearTimeout(hideTimer.current);
  const reveal = useCallback(() => {
    setControlsShown(true);
    clearHide();
    hideTimer.current = window.setTimeout(() => {
      if (!pressing.current && video.current !== null && !video.current.paused) setControlsShown(false);
    }, CONTROLS_HIDE_MS);
  }, []);

  useEffect(() => {
    writePlayback(memoryKey, { loop, muted, volume });
  }, [memoryKey, loop, muted, volume]);

  useEffect(() => {
    const element = video.current;
    if (element === null) return;
    element.volume = volume;
    element.muted = muted;
  }, [volume, muted]);

  // A new source starts over: shows the controls, and plays again once its metadata is in.
  useEffect(() => {
    started.current = false;
    reveal();
  }, [src, reveal]);

  // Closing remembers the position (the start again after the end) and stops the sound.
  useEffect(() => {
    const element = video.current;
    return () => {
      clearHide();
      if (element === null) return;
      writePlayback(memoryKey, { time: ended.current ? 0 : element.currentTime });
      element.pause();
    };
  }, [memoryKey]);

  useEffect(() => {
    // Letting go of a control starts the countdown that a press held off.
    const release = () => {
      if (!pressing.current) return;
      pressing.current = false;
      reveal();
    };
    window.addEventListener("pointerup", release);
    window.addEventListener("pointercancel", release);
    window.addEventListener("blur", release);
    return () => {
      window.removeEventListener("pointerup", release);
      window.removeEventListener("pointercancel", release);
      window.removeEventListener("blur", release);
    };
  }, [reveal]);

  const togglePlay = () => {
    const element = video.current;
    if (element === null) return;
    if (element.paused) void element.play()?.catch((error: unknown) => console.warn("Video playback failed.", error));
    else element.pause();
  };

  const seek = (seconds: number) => {
    const element = video.current;
    if (element === null) return;
    element.currentTime = seconds;
    if (seconds < (element.duration || Number.POSITIVE_INFINITY)) ended.current = false;
    setTime(seconds);
  };

  const toggleMute = () => {
    if (muted || volume === 0) {
      setMuted(false);
      if (volume === 0) setVolume(1);
    } else {
      setMuted(true);
    }
  };

  const effectiveVolume = muted ? 0 : volume;
  const shown = controlsShown || !playing;
  const percent = Math.round(effectiveVolume * 100);

  return (
    <div
      className={`graph-node-video-player nodrag nopan${shown ? "" : " controls-hidden"}`}
      onPointerDown={stopPress}
      onPointerMove={() => {
        if (playing) reveal();
      }}
      onPointerLeave={() => {
        if (playing && !pressing.current) {
          clearHide();
          setControlsShown(false);
        }
      }}
    >
      <video
        ref={video}
        className="graph-node-video"
        src={src}
        poster={poster}
        title={name}
        aria-label={name}
        preload="auto"
        playsInline
        loop={loop}
        disablePictureInPicture
        // Remote playback is not a React prop; the attribute keeps casting menus away.
        {...{ disableRemotePlayback: true }}
        onClick={togglePlay}
        onLoadedMetadata={(event) => {
          const element = event.currentTarget;
          const length = Number.isFinite(element.duration) ? element.duration : 0;
          setDuration(length);
          onMeasured(element.videoWidth, element.videoHeight);
          const resume = readPlayback(memoryKey).time;
          if (resume > 0) element.currentTime = length > 0 ? Math.min(resume, length) : resume;
          if (autoPlay && !started.current) {
            started.current = true;
            void element.play()?.catch((error: unknown) => console.warn("Video playback failed.", error));
          }
        }}
        onTimeUpdate={(event) => setTime(event.currentTarget.currentTime)}
        onPlay={() => {
          ended.current = false;
          setPlaying(true);
          reveal();
        }}
        onPause={() => setPlaying(false)}
        onEnded={() => {
          setPlaying(false);
          if (loop) return;
          ended.current = true;
          onEnded();
        }}
        onError={onError}
      />
      <div
        className="graph-node-video-controls"
        onPointerDown={() => {
          pressing.current = true;
        }}
      >
        <button
          type="button"
          aria-label={playing ? t("workflowCanvas.video.pauseVideo") : t("workflowCanvas.video.playVideo")}
          title={playing ? t("workflowCanvas.video.pause") : t("workflowCanvas.video.play")}
          onClick={togglePlay}
        >
          {playing ? <Pause size={13} aria-hidden="true" /> : <Play size={13} aria-hidden="true" />}
        </button>
        <span className="graph-node-video-time">{playerClock(time)}</span>
        <input
          type="range"
          className="graph-node-video-position"
          aria-label={t("workflowCanvas.video.position")}
          min={0}
          max={duration}
          step={0.1}
          value={Math.min(time, duration)}
          style={{ ["--filled" as string]: `${duration > 0 ? (Math.min(time, duration) / duration) * 100 : 0}%` }}
          onChange={(event) => seek(Number(event.currentTarget.value))}
        />
        <button
          type="button"
          aria-label={loop ? t("workflowCanvas.video.playOnceVideo") : t("workflowCanvas.video.loopVideo")}
          title={loop ? t("workflowCanvas.video.once") : t("workflowCanvas.video.loop")}
          aria-pressed={loop}
          onClick={() => setLoop((before) => !before)}
        >
          {loop ? <Repeat1 size={13} aria-hidden="true" /> : <Repeat size={13} aria-hidden="true" />}
        </button>
        <span className="graph-node-video-sound">
          <button
            type="button"
            aria-label={effectiveVolume === 0 ? t("workflowCanvas.video.unmuteVideo") : t("workflowCanvas.video.muteVideo")}
            title={effectiveVolume === 0 ? t("workflowCanvas.video.unmute") : t("workflowCanvas.video.mute")}
            onClick={toggleMute}
          >
            {effectiveVolume === 0 ? <VolumeX size={13} aria-hidden="true" /> : <Volume2 size={13} aria-hidden="true" />}
          </button>
          <span className="graph-node-video-volume">
            <input
              type="range"
              aria-label={t("workflowCanvas.video.volume")}
              aria-valuetext={`${percent}%`}
              aria-orientation="vertical"
              min={0}
              max={100}
              step={1}
              value={percent}
              onChange={(event) => {
                setVolume(Number(event.currentTarget.value) / 100);
                setMuted(false);
              }}
            />
            <span>{`${percent}%`}</span>
          </span>
        </span>
        <button
          type="button"
          aria-label={t("workflowCanvas.video.fullscreenVideo")}
          title={t("workflowCanvas.video.fullscreen")}
          onClick={() => void video.current?.requestFullscreen?.()?.catch(() => undefined)}
        >
          <Maximize size={13} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
