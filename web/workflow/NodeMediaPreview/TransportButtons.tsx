// The play and loop buttons the node players share; each kind of player
// words them for its own media.

import { Pause, Play, Repeat, Repeat1 } from "lucide-react";

import { useSettingsTranslation, type TextKey } from "../../i18n";

export type PlayerKind = "video" | "audio";

const TEXTS = {
  video: {
    play: "workflowCanvas.video.playVideo",
    pause: "workflowCanvas.video.pauseVideo",
    playTitle: "workflowCanvas.video.play",
    pauseTitle: "workflowCanvas.video.pause",
    loop: "workflowCanvas.video.loopVideo",
    once: "workflowCanvas.video.playOnceVideo",
    loopTitle: "workflowCanvas.video.loop",
    onceTitle: "workflowCanvas.video.once",
  },
  audio: {
    play: "workflowCanvas.audio.playAudio",
    pause: "workflowCanvas.audio.pauseAudio",
    playTitle: "workflowCanvas.audio.play",
    pauseTitle: "workflowCanvas.audio.pause",
    loop: "workflowCanvas.audio.loopAudio",
    once: "workflowCanvas.audio.playOnceAudio",
    loopTitle: "workflowCanvas.audio.loop",
    onceTitle: "workflowCanvas.audio.once",
  },
} as const satisfies Record<PlayerKind, Record<string, TextKey>>;

export function PlayButton({ kind, playing, onClick }: { kind: PlayerKind; playing: boolean; onClick(): void }) {
  const { t } = useSettingsTranslation();
  const texts = TEXTS[kind];
  return (
    <button
      type="button"
      aria-label={t(playing ? texts.pause : texts.play)}
      title={t(playing ? texts.pauseTitle : texts.playTitle)}
      onClick={onClick}
    >
      {playing ? <Pause size={13} aria-hidden="true" /> : <Play size={13} aria-hidden="true" />}
    </button>
  );
}

export function LoopButton({ kind, loop, onClick }: { kind: PlayerKind; loop: boolean; onClick(): void }) {
  const { t } = useSettingsTranslation();
  const texts = TEXTS[kind];
  return (
    <button
      type="button"
      aria-label={t(loop ? texts.once : texts.loop)}
      title={t(loop ? texts.onceTitle : texts.loopTitle)}
      aria-pressed={loop}
      onClick={onClick}
    >
      {loop ? <Repeat1 size={13} aria-hidden="true" /> : <Repeat size={13} aria-hidden="true" />}
    </button>
  );
}
