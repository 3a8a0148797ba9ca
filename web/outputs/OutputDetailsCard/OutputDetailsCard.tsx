import { FileText, ImageIcon, Music, Video } from "lucide-react";
import { useMemo, type ReactNode } from "react";

import { useSettingsTranslation, type Translate } from "../../i18n";
import { outputGpuGenerationMs, outputNodeElapsedMs, outputTimingRuns, type RunningNode } from "../../model";
import { emptyLiveList, useLiveList, type LiveList, type RunLogEntry } from "../../shell";
import { outputDurationSeconds } from "../outputReaders";
import { useOutputsStore, type OutputAsset } from "../outputsStore";
import {
  byteSizeText,
  durationText,
  outputLanguage,
  outputLyrics,
  outputModel,
  outputPrompt,
  outputResolution,
  outputSource,
  outputTranscript,
} from "./outputDetails";
import { OutputPromptBox } from "./OutputPromptBox";
import "./outputDetailsCard.css";

export interface OutputDetailsCardProps {
  output: OutputAsset;
  /**
   * The run log. An output that carries no timing of its own takes the
   * duration of the logged run that produced it; without a log only the
   * graph's runs are searched.
   */
  runLog?: LiveList<RunLogEntry>;
  /** The open graph's nodes, whose runs are searched for the output's run as well. */
  nodes?: readonly RunningNode[];
}

const NO_RUN_LOG: LiveList<RunLogEntry> = emptyLiveList();
const NO_NODES: readonly RunningNode[] = [];

const KIND_ICONS = { audio: Music, image: ImageIcon, text: FileText, video: Video } as const;

const NO_VALUE = "—";

function secondsText(ms: number | null, t: Translate): string {
  return ms === null ? NO_VALUE : t("inspector.labels.elapsedSeconds", { seconds: (ms / 1000).toFixed(1) });
}

function createdText(createdAt: string | undefined): string {
  if (createdAt === undefined || createdAt === "") return NO_VALUE;
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? createdAt : date.toLocaleString();
}

interface RowProps {
  label: ReactNode;
  value: string | undefined;
  /** Shown on hover; the value itself unless given. */
  tooltip?: string | false;
  wide?: boolean;
}

function Row({ label, value, tooltip, wide }: RowProps) {
  if (value === undefined) return null;
  const title = tooltip === false ? undefined : (tooltip ?? value);
  return (
    <div className={wide ? "output-details-row is-wide" : "output-details-row"}>
      <dt className="output-details-label">{label}</dt>
      <dd className="output-details-value" title={title}>
        {value}
      </dd>
    </div>
  );
}

/** The read-only facts of one output: what it is, where it comes from, how it was made. */
export function OutputDetailsCard({ output, runLog = NO_RUN_LOG, nodes = NO_NODES }: OutputDetailsCardProps) {
  const { t } = useSettingsTranslation();
  const outputs = useOutputsStore((state) => state.outputs);
  const logged = useLiveList(runLog);
  const gpuMs = useMemo(() => outputGpuGenerationMs(output, outputs), [output, outputs]);
  const totalMs = useMemo(
    () => outputNodeElapsedMs(output, outputTimingRuns(nodes, logged), outputs),
    [output, nodes, logged, outputs],
  );

  const prompt = outputPrompt(output);
  const lyrics = outputLyrics(output);
  const hasMedia = output.kind === "video" || output.kind === "audio";
  const KindIcon = KIND_ICONS[output.kind];
  const lyricsLabel =
    lyrics !== undefined && lyrics.alignedLines > 0
      ? `${t("inspector.fields.lyrics")} / ${t("inspector.fields.lyricsTimeline")}: ${lyrics.alignedLines}`
      : t("inspector.fields.lyrics");

  return (
    <section className="output-details-card" aria-label={output.name}>
      <header className="output-details-header">
        <KindIcon className="output-details-icon" size={16} aria-hidden="true" />
        <div className="output-details-heading">
          <strong title={output.name}>{output.name}</strong>
          {output.meta ? <span title={output.meta}>{output.meta}</span> : null}
        </div>
      </header>
      <dl className="output-details-rows">
        <Row label={t("inspector.fields.type")} value={output.kind} tooltip={false} />
        <Row label={t("inspector.fields.status")} value={output.status || undefined} tooltip={false} />
        <Row label={t("inspector.fields.source")} value={t(`inspector.labels.outputSources.${outputSource(output)}`)} tooltip={false} />
        <Row label={t("inspector.fields.model")} value={outputModel(output)} />
        <Row label={t("inspector.fields.resolution")} value={outputResolution(output)} tooltip={false} />
        <Row label={t("inspector.fields.size")} value={byteSizeText(output.sizeBytes)} tooltip={false} />
        {hasMedia ? <Row label={t("inspector.fields.duration")} value={durationText(outputDurationSeconds(output))} tooltip={false} /> : null}
        <Row label={t("inspector.fields.createdAt")} value={createdText(output.createdAt)} />
        <Row
          label={t("inspector.fields.gpuGenerationTime")}
          value={secondsText(gpuMs, t)}
          tooltip={t("inspector.hints.gpuGenerationTime")}
        />
        <Row label={t("inspector.fields.nodeTotalTime")} value={secondsText(totalMs, t)} tooltip={t("inspector.hints.generationTime")} />
        <Row label={t("inspector.fields.remoteTask")} value={output.remoteTaskId || undefined} />
        <Row label={t("inspector.fields.externalTask")} value={output.externalTaskId || undefined} />
        <Row label={t("inspector.fields.outputId")} value={output.id.slice(0, 12)} tooltip={output.id} />
        {prompt !== undefined ? <OutputPromptBox outputId={output.id} prompt={prompt} label={t("inspector.fields.prompt")} /> : null}
        <Row label={lyricsLabel} value={lyrics?.text} wide />
        <Row label={t("inspector.fields.language")} value={outputLanguage(output)} />
        <Row label={t("inspector.fields.transcript")} value={outputTranscript(output)} wide />
        <Row
          label={t(output.path ? "inspector.fields.localPath" : "inspector.fields.cacheKey")}
          value={output.path || output.key || undefined}
          wide
        />
      </dl>
    </section>
  );
}
