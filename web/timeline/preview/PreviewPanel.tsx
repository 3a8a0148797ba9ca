// The timeline's program monitor: the clip at the playhead in a frame of the
// timeline's aspect ratio, real-time playback, frame steps and the ratio choice.

import { ChevronLeft, ChevronRight, FileText, ImageIcon, Music, Pause, Play, Repeat, Video } from "lucide-react";
import { useEffect, useRef, useState, type ChangeEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { WorkspacePanel, isTextEntryTarget } from "../../shell";
import { lastPressWasInTimeline } from "../lastPress";
import { clipEndFrame, clipStartFrame, formatSecondsTimecode, formatTimecode, normalizeFps, type TimelineClip } from "../model";
import { useTimelineStore } from "../timelineStore";
import { ASPECT_PRESETS, aspectPreset, chooseProgram, clipOnMutedTrack, frameOrientation, frameSize } from "./previewModel";
import { SyncedMedia } from "./SyncedMedia";
import { useClipPreviewSource } from "./useClipPreviewSource";
import { usePreviewPlayback, type PreviewPlayback } from "./usePreviewPlayback";
import "./previewPanel.css";

const KIND_ICONS = { audio: Music, image: ImageIcon, text: FileText, video: Video } as const;
const KIND_LABELS = { audio: "outputs.filters.audio", image: "outputs.filters.images", text: "outputs.filters.text", video: "outputs.filters.video" } as const;
const PROGRAM_START_FAILURE = "[Preview] Failed to start media playback";
const AUDIO_START_FAILURE = "[Preview] Failed to start timeline audio playback";

function usePreviewKeys(playback: PreviewPlayback): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      // The press decides whose keys these are, not whether someone prevented them: the graph
      // canvas's pan key claims Space on the whole document, which would leave the Preview
      // deaf to it in every layout that shows both. Modal dialogs stop keys before they get here.
      if (!lastPressWasInTimeline() || isTextEntryTarget(event.target)) return;
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const { timeline } = useTimelineStore.getState();
      const frame = 1 / playback.rate;
      const step = event.shiftKey ? 1 : frame;
      const at = timeline.playheadSeconds;
      const actions: Record<string, () => void> = {
        " ": playback.togglePlay,
        ArrowLeft: () => playback.seek(at - step),
        ArrowRight: () => playback.seek(at + step),
        Home: () => playback.seek(0),
        End: () => playback.seek(timeline.durationSeconds),
      };
      const action = actions[event.key];
      if (action === undefined) return;
      event.preventDefault();
      action();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [playback]);
}

function useAreaSize(): [React.RefObject<HTMLDivElement | null>, { width: number; height: number }] {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = ref.current;
    if (element === null) return undefined;
    const measure = () => setSize({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [ref, size];
}

interface ContentProps {
  clip: TimelineClip;
  playheadSeconds: number;
  fps: number;
  playing: boolean;
}

interface ProgramContentProps extends ContentProps {
  muted: boolean;
}

function ProgramContent({ clip, playheadSeconds, fps, playing, muted }: ProgramContentProps) {
  const { url, error } = useClipPreviewSource(clip);
  const Icon = KIND_ICONS[clip.kind];
  if (url === undefined || clip.kind === "text") {
    return (
      <div className="preview-placeholder">
        <Icon aria-hidden size={28} />
        <span className="preview-clip-name">{clip.name}</span>
        {error !== undefined ? <span className="preview-error">{error}</span> : null}
      </div>
    );
  }
  if (clip.kind === "image") return <img className="preview-media" src={url} alt={clip.name} draggable={false} />;
  const media = (
    <SyncedMedia
      clip={clip}
      url={url}
      kind={clip.kind}
      playheadSeconds={playheadSeconds}
      fps={fps}
      playing={playing}
      muted={muted}
      startFailure={PROGRAM_START_FAILURE}
      className={clip.kind === "video" ? "preview-media" : "preview-audio"}
    />
  );
  if (clip.kind === "video") return media;
  return (
    <div className="preview-placeholder">
      <Icon aria-hidden size={28} />
      <span className="preview-clip-name">{clip.name}</span>
      {media}
    </div>
  );
}

function ExtraAudio({ clip, playheadSeconds, fps, playing }: ContentProps) {
  const { url } = useClipPreviewSource(clip);
  if (url === undefined) return null;
  return (
    <SyncedMedia
      clip={clip}
      url={url}
      kind="audio"
      playheadSeconds={playheadSeconds}
      fps={fps}
      playing={playing}
      startFailure={AUDIO_START_FAILURE}
      className="preview-extra-audio"
    />
  );
}

export function PreviewPanel() {
  const { t } = useSettingsTranslation();
  const timeline = useTimelineStore((state) => state.timeline);
  const selectedClipId = useTimelineStore((state) => state.selectedClipId);
  const setFormat = useTimelineStore((state) => state.setFormat);
  const playback = usePreviewPlayback();
  usePreviewKeys(playback);
  const [areaRef, area] = useAreaSize();

  const fps = normalizeFps(timeline.fps);
  const { program, extraAudio } = chooseProgram(timeline, selectedClipId);
  const preset = aspectPreset(timeline.aspectRatio);
  const size = frameSize(area, preset);
  const frame = 1 / playback.rate;
  const playing = playback.isPlaying;
  const at = timeline.playheadSeconds;

  const caption =
    program === undefined
      ? [timeline.name, t("preview.noClip")].filter((part) => part !== "").join(" · ")
      : `${t(KIND_LABELS[program.kind])} / ${formatTimecode(clipStartFrame(program, fps), fps)} - ${formatTimecode(clipEndFrame(program, fps), fps)}`;

  return (
    <WorkspacePanel className="preview-panel" data-panel="preview">
      <div ref={areaRef} className="preview-monitor">
        <div
          className={`preview-frame ${frameOrientation(preset)}`}
          style={{ aspectRatio: preset.value, width: size.width || undefined, height: size.height || undefined }}
        >
          {program === undefined ? null : (
            <ProgramContent
              key={program.id}
              clip={program}
              playheadSeconds={at}
              fps={fps}
              playing={playing}
              muted={clipOnMutedTrack(timeline, program.id)}
            />
          )}
          {extraAudio.map((clip) => (
            <ExtraAudio key={clip.id} clip={clip} playheadSeconds={at} fps={fps} playing={playing} />
          ))}
        </div>
      </div>
      <p className="preview-caption">{caption}</p>
      <div className="preview-controls">
        <span className="preview-timecode">{formatSecondsTimecode(at, fps)}</span>
        <button type="button" aria-label={t("preview.controls.previous")} title={t("preview.controls.previous")} onClick={() => playback.seek(at - frame)}>
          <ChevronLeft aria-hidden size={16} />
        </button>
        <button
          type="button"
          aria-label={playing ? t("preview.controls.pause") : t("preview.controls.play")}
          title={playing ? t("preview.controls.pause") : t("preview.controls.play")}
          onClick={playback.togglePlay}
        >
          {playing ? <Pause aria-hidden size={16} /> : <Play aria-hidden size={16} />}
        </button>
        <button type="button" aria-label={t("preview.controls.next")} title={t("preview.controls.next")} onClick={() => playback.seek(at + frame)}>
          <ChevronRight aria-hidden size={16} />
        </button>
        <button
          type="button"
          aria-label={t("preview.controls.loop")}
          title={t("preview.controls.loop")}
          aria-pressed={playback.isLooping}
          onClick={playback.toggleLoop}
        >
          <Repeat aria-hidden size={16} />
        </button>
        <select
          className="preview-aspect"
          aria-label={t("preview.controls.aspectRatio")}
          value={preset.label}
          onChange={(event: ChangeEvent<HTMLSelectElement>) => setFormat({ aspectRatio: event.target.value })}
        >
          {ASPECT_PRESETS.map((option) => (
            <option key={option.label} value={option.label}>
              {option.label}
            </option>
          ))}
        </select>
      </div>
    </WorkspacePanel>
  );
}
