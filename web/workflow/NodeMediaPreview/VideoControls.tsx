// The bar under a node's video: play, the time, the position, loop, the
// sound and full screen.

import { Maximize, Volume2, VolumeX } from "lucide-react";

import { useSettingsTranslation } from "../../i18n";
import { playerClock } from "./audioAnalysis";
import { playedFraction } from "./mediaTransport";
import { LoopButton, PlayButton } from "./TransportButtons";
import type { useVideoSound } from "./useVideoSound";

export interface VideoControlsProps {
  playing: boolean;
  time: number;
  duration: number;
  loop: boolean;
  sound: ReturnType<typeof useVideoSound>;
  onPress(): void;
  onTogglePlay(): void;
  onSeek(seconds: number): void;
  onToggleLoop(): void;
  onFullscreen(): void;
}

export function VideoControls({ playing, time, duration, loop, sound, ...on }: VideoControlsProps) {
  const { t } = useSettingsTranslation();
  return (
    <div className="graph-node-video-controls" onPointerDown={on.onPress}>
      <PlayButton kind="video" playing={playing} onClick={on.onTogglePlay} />
      <span className="graph-node-video-time">{playerClock(time)}</span>
      <input
        type="range"
        className="graph-node-video-position"
        aria-label={t("workflowCanvas.video.position")}
        min={0}
        max={duration}
        step={0.1}
        value={Math.min(time, duration)}
        style={{ ["--filled" as string]: `${playedFraction(time, duration) * 100}%` }}
        onChange={(event) => on.onSeek(Number(event.currentTarget.value))}
      />
      <LoopButton kind="video" loop={loop} onClick={on.onToggleLoop} />
      <VideoSound sound={sound} />
      <button
        type="button"
        aria-label={t("workflowCanvas.video.fullscreenVideo")}
        title={t("workflowCanvas.video.fullscreen")}
        onClick={on.onFullscreen}
      >
        <Maximize size={13} aria-hidden="true" />
      </button>
    </div>
  );
}

function VideoSound({ sound }: { sound: ReturnType<typeof useVideoSound> }) {
  const { t } = useSettingsTranslation();
  const silent = sound.heard === 0;
  return (
    <span className="graph-node-video-sound">
      <button
        type="button"
        aria-label={silent ? t("workflowCanvas.video.unmuteVideo") : t("workflowCanvas.video.muteVideo")}
        title={silent ? t("workflowCanvas.video.unmute") : t("workflowCanvas.video.mute")}
        onClick={sound.toggleMute}
      >
        {silent ? <VolumeX size={13} aria-hidden="true" /> : <Volume2 size={13} aria-hidden="true" />}
      </button>
      <span className="graph-node-video-volume">
        <input
          type="range"
          aria-label={t("workflowCanvas.video.volume")}
          aria-valuetext={`${sound.percent}%`}
          aria-orientation="vertical"
          min={0}
          max={100}
          step={1}
          value={sound.percent}
          onChange={(event) => sound.setPercent(Number(event.currentTarget.value))}
        />
        <span>{`${sound.percent}%`}</span>
      </span>
    </span>
  );
}
