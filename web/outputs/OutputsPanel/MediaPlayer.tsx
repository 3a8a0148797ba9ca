// The preview dialog's player: play, a clock, seeking, loop, mute and volume.

import { Pause, Play, Repeat, Volume2, VolumeX } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { useSettingsTranslation } from "../../i18n";
import { formatMediaClock } from "../mediaDurations";

export function MediaPlayer({ kind, url, onFailed }: { kind: "video" | "audio"; url: string; onFailed: () => void }) {
  const { t } = useSettingsTranslation();
  const media = useRef<HTMLVideoElement & HTMLAudioElement>(null);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState<number | undefined>(undefined);
  const [loop, setLoop] = useState(false);
  const [muted, setMuted] = useState(false);
  const [volume, setVolume] = useState(1);

  useEffect(() => {
    const element = media.current;
    if (element === null) return undefined;
    // A refused autoplay leaves the play button to the user.
    element.play?.()?.catch(() => undefined);
    return () => element.pause?.();
  }, [url]);

  const element = () => media.current;
  const togglePlay = () => {
    const player = element();
    if (player === null) return;
    if (player.paused) player.play()?.catch(() => undefined);
    else player.pause();
  };
  const toggleMute = () => {
    const player = element();
    if (player === null) return;
    const silent = player.muted || player.volume === 0;
    if (silent && player.volume === 0) player.volume = 1;
    player.muted = !silent;
  };
  const shownMuted = muted || volume === 0;
  const Tag = kind;

  return (
    <div className={`output-media-player ${kind}`}>
      <Tag
        ref={media}
        className="output-media-element"
        src={url}
        loop={loop}
        playsInline
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
        onTimeUpdate={(event) => setPosition(event.currentTarget.currentTime)}
        onLoadedMetadata={(event) => {
          const seconds = event.currentTarget.duration;
          setDuration(Number.isFinite(seconds) && seconds > 0 ? seconds : undefined);
        }}
        onVolumeChange={(event) => {
          setMuted(event.currentTarget.muted);
          setVolume(event.currentTarget.volume);
        }}
        onError={onFailed}
      />
      <div className="output-media-controls">
        <button type="button" aria-label={playing ? t("outputs.preview.pause") : t("outputs.preview.play")} onClick={togglePlay}>
          {playing ? <Pause size={14} aria-hidden="true" /> : <Play size={14} aria-hidden="true" />}
        </button>
        <span className="output-media-clock">{`${formatMediaClock(position)} / ${formatMediaClock(duration)}`}</span>
        <input
          type="range"
          className="output-media-seek"
          aria-label={t("outputs.preview.seek")}
          min={0}
          max={duration ?? 0}
          step="any"
          value={Math.min(position, duration ?? 0)}
          disabled={duration === undefined}
          onChange={(event) => {
            const player = element();
            if (player !== null) player.currentTime = Number(event.currentTarget.value);
          }}
        />
        <button type="button" aria-label={t("outputs.preview.loop")} aria-pressed={loop} onClick={() => setLoop((before) => !before)}>
          <Repeat size={14} aria-hidden="true" />
        </button>
        <button type="button" aria-label={shownMuted ? t("outputs.preview.unmute") : t("outputs.preview.mute")} onClick={toggleMute}>
          {shownMuted ? <VolumeX size={14} aria-hidden="true" /> : <Volume2 size={14} aria-hidden="true" />}
        </button>
        <input
          type="range"
          className="output-media-volume"
          aria-label={t("outputs.preview.volume")}
          min={0}
          max={1}
          step={0.01}
          value={volume}
          onChange={(event) => {
            const player = element();
            if (player === null) return;
            player.volume = Number(event.currentTarget.value);
            player.muted = false;
          }}
        />
      </div>
    </div>
  );
}
