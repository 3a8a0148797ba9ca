// The pictures and the waveform drawn inside a timeline clip, from what the
// media cache found for the clip's file.

import { memo } from "react";

import { useSettingsTranslation } from "../../i18n";
import { clipInFrame, framesToSeconds, type TimelineClip } from "../model";
import { ClipWaveform } from "../waveform/ClipWaveform";
import { shownRange, type ShownMedia } from "../waveform/waveformPeaks";
import { clipStill, cssImage, stripCells } from "./clipPictures";
import { useMediaCacheStore } from "./mediaCacheStore";
import { mediaKeyOf } from "./mediaKeys";
import "./clipMedia.css";

export interface ClipMediaProps {
  clip: TimelineClip;
  /** The clip's width as a percentage of the whole time axis. */
  widthPercent: number;
  fps: number;
}

function StripCells({ url, frames, widthPx, shown }: { url: string; frames: number; widthPx: number; shown: ShownMedia }) {
  const image = cssImage(url);
  const size = `${frames * 100}% 100%`;
  return (
    <div className="clip-pictures clip-strip" aria-hidden="true">
      {stripCells(widthPx, frames, shownRange(shown)).map((cell, index) => (
        <div
          key={index}
          className="clip-strip-cell"
          data-tile={cell.tile}
          style={{ backgroundImage: image, backgroundSize: size, backgroundPosition: `${cell.positionPercent}% 0` }}
        />
      ))}
    </div>
  );
}

export const ClipMedia = memo(function ClipMedia({ clip, widthPercent, fps }: ClipMediaProps) {
  const { t } = useSettingsTranslation();
  const key = mediaKeyOf(clip);
  const entry = useMediaCacheStore((state) => (key === null ? undefined : state.entries[key]));
  const frames = clip.kind === "video" ? entry?.frameCount : undefined;
  // Only strips depend on the drawn width; other clips stay put while zooming.
  const axisWidthPx = useMediaCacheStore((state) => (frames !== undefined ? state.axisWidthPx : 0));
  const inFrame = clipInFrame(clip, fps);
  const shown: ShownMedia = {
    inPointSeconds: inFrame === undefined ? 0 : framesToSeconds(inFrame, fps),
    clipDurationSeconds: clip.durationSeconds,
    speed: clip.speed,
    mediaDurationSeconds: entry?.durationSeconds,
    volume: clip.volume,
  };
  const pictures = clip.kind === "image" || clip.kind === "video";
  const still = pictures ? clipStill(clip, entry) : undefined;
  const peaks = clip.kind === "audio" || clip.kind === "video" ? entry?.waveformPeaks : undefined;
  return (
    <>
      {frames !== undefined && entry?.thumbnailUrl !== undefined ? (
        <StripCells url={entry.thumbnailUrl} frames={frames} widthPx={(widthPercent / 100) * axisWidthPx} shown={shown} />
      ) : still !== undefined ? (
        <div className="clip-pictures clip-still" aria-hidden="true" style={{ backgroundImage: cssImage(still) }} />
      ) : null}
      {peaks !== undefined && peaks.length > 0 ? (
        <div className="clip-waveform-area">
          <ClipWaveform peaks={peaks} {...shown} clipDurationSeconds={clip.durationSeconds} />
        </div>
      ) : null}
      {entry?.status === "preparing" ? <span className="clip-media-preparing">{t("taskStatus.remote.mediaPreparing")}</span> : null}
    </>
  );
});
