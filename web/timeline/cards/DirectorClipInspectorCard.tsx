import { useSettingsTranslation } from "../../i18n";
import { clipDurationFrames, framesToSeconds, normalizeFps, type DirectorClip } from "../model";
import { CardRow } from "./CardRow";
import { cardStart, shortDuration } from "./cardText";

export interface DirectorClipInspectorCardProps {
  director: DirectorClip;
  fps: number;
}

// Shown as written: no string key carries these two texts.
const GENERATOR_TYPE = "Timeline Generator";
const ANY_MEDIA = "media";

/** The read-only facts of one director clip (a planned shot). */
export function DirectorClipInspectorCard({ director, fps }: DirectorClipInspectorCardProps) {
  const { t } = useSettingsTranslation();
  const rate = normalizeFps(fps);
  const generator = director.generator;
  const names = director.sources.map((source) => source.name).join(", ");
  return (
    <section className="inspector-clip-card">
      <h3 className="inspector-clip-title">{t("inspector.labels.directorClip")}</h3>
      <dl className="inspector-rows">
        <CardRow label={t("inspector.fields.type")} value={generator ? GENERATOR_TYPE : t("inspector.labels.directorClip")} />
        {generator ? (
          <CardRow
            label={t("inspector.fields.source")}
            value={generator.outputKind ? t(`nodeLibrary.outputKinds.${generator.outputKind}`) : ANY_MEDIA}
            title={generator.definitionId}
          />
        ) : null}
        <CardRow label={t("inspector.fields.status")} value={director.status ?? "draft"} />
        <CardRow label={t("inspector.fields.start")} value={cardStart(director, rate)} />
        <CardRow label={t("inspector.fields.duration")} value={shortDuration(framesToSeconds(clipDurationFrames(director, rate), rate))} />
        <CardRow label={t("inspector.fields.model")} value={director.model} />
        <CardRow label={t("timeline.director.sources")} value={t("timeline.director.sourceCount", { count: director.sources.length })} />
        <CardRow label={t("inspector.fields.prompt")} value={director.prompt} />
      </dl>
      {names !== "" ? <p className="inspector-node-description">{names}</p> : null}
    </section>
  );
}
