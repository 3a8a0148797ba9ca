import { useSettingsTranslation } from "../../i18n";
import { clipDurationFrames, clipInFrame, clipOutFrame, framesToSeconds, normalizeFps, type TimelineClip, type TimelineTrack } from "../model";
import { CardRow } from "./CardRow";
import { cardStart, shortDuration, shortId } from "./cardText";

export interface ClipInspectorCardProps {
  clip: TimelineClip;
  track: TimelineTrack;
  fps: number;
}

const SOURCE_LABELS = { output: "inspector.labels.outputSources.generated", local: "inspector.labels.outputSources.local" } as const;

/** The read-only facts of one timeline clip. */
export function ClipInspectorCard({ clip, track, fps }: ClipInspectorCardProps) {
  const { t } = useSettingsTranslation();
  const rate = normalizeFps(fps);
  const source = clip.source;
  const asset = clip.asset;
  const inFrame = clipInFrame(clip, rate);
  const outFrame = clipOutFrame(clip, rate);
  const range =
    inFrame === undefined && outFrame === undefined
      ? undefined
      : `${shortDuration(framesToSeconds(inFrame ?? 0, rate))} - ${outFrame === undefined ? "—" : shortDuration(framesToSeconds(outFrame, rate))}`;
  const outputId = source?.outputId ?? asset?.outputId;
  const localPath = asset?.path ?? asset?.projectPath;
  return (
    <section className="inspector-clip-card">
      <h3 className="inspector-clip-title">{t("inspector.labels.timelineClip")}</h3>
      <dl className="inspector-rows">
        <CardRow label={t("inspector.fields.type")} value={t(`nodeLibrary.outputKinds.${clip.kind}`)} />
        <CardRow label={t("inspector.fields.track")} value={track.id} title={track.name} />
        <CardRow label={t("inspector.fields.start")} value={cardStart(clip, rate)} />
        <CardRow label={t("inspector.fields.duration")} value={shortDuration(framesToSeconds(clipDurationFrames(clip, rate), rate))} />
        <CardRow
          label={t("inspector.fields.source")}
          value={source === undefined ? t("inspector.labels.unknown") : t(SOURCE_LABELS[source.type] ?? "inspector.labels.unknown")}
        />
        <CardRow label={t("inspector.fields.model")} value={source?.modelName} />
        <CardRow label={t("inspector.fields.resolution")} value={source?.resolution} />
        <CardRow
          label={t("inspector.fields.sourceDuration")}
          value={source?.durationSeconds === undefined ? undefined : shortDuration(source.durationSeconds)}
        />
        <CardRow label={t("inspector.fields.remoteTask")} value={source?.remoteTaskId} />
        <CardRow label={t("inspector.fields.externalTask")} value={source?.externalTaskId} />
        <CardRow label={t("inspector.fields.clipId")} value={shortId(clip.id)} title={clip.id} />
        <CardRow label={t("inspector.fields.sourceOutput")} value={outputId === undefined ? undefined : shortId(outputId)} title={outputId} />
        <CardRow label={t("inspector.fields.sourceRange")} value={range} />
        <CardRow label={t("inspector.fields.speed")} value={clip.speed === undefined ? undefined : `${clip.speed}x`} />
        <CardRow label={t("inspector.fields.prompt")} value={source?.prompt} />
        {localPath !== undefined && localPath !== "" ? (
          <CardRow label={t("inspector.fields.localPath")} value={localPath} />
        ) : (
          <CardRow label={t("inspector.fields.cacheKey")} value={asset?.url} />
        )}
      </dl>
    </section>
  );
}
