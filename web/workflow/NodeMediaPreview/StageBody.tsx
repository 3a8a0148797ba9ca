// What fills the media stage for each of its faces.

import { useSettingsTranslation } from "../../i18n";
import type { NodeRun, OutputAsset } from "../../model";
import { KindIcon } from "../StudioNode/KindIcon";
import type { ShownLyrics } from "./lyricsLines";
import { AudioView, ImageView, VideoView } from "./MediaViews";
import type { PreviewKind } from "./previewModel";
import type { StageFace } from "./previewStage";
import { FailedPreview, RunningPreview } from "./RunPreview";
import { TextPreview } from "./TextPreview";
import type { PreviewSources } from "./usePreviewSources";

export interface StageBodyProps {
  face: StageFace;
  kind: PreviewKind;
  run: NodeRun | undefined;
  output: OutputAsset | undefined;
  lowZoom: boolean;
  active: boolean;
  sources: PreviewSources;
  lyrics: ShownLyrics;
  memoryKey: string;
  identity: string;
  selected: boolean;
  fallbackText: string | undefined;
  onSync: (() => void) | undefined;
  onMeasured: (width: number, height: number) => void;
}

export function StageBody(props: StageBodyProps) {
  const { t } = useSettingsTranslation();
  const { face, kind, run, output, sources } = props;
  const { urls, main, onFailed } = sources;
  switch (face) {
    case "running":
      return run === undefined ? null : <RunningPreview run={run} ticking={props.active && !props.lowZoom} />;
    case "failed":
      return run === undefined ? null : <FailedPreview run={run} onSync={props.onSync} />;
    case "waiting":
      return (
        <>
          <KindIcon kind={kind} size={24} className="graph-node-media-icon" />
          <span className="graph-node-preview-caption">{t("workflowCanvas.preview.runToPreview")}</span>
        </>
      );
    case "thumbnail":
      return <KindIcon kind={kind} size={28} className="graph-node-media-icon" />;
    case "video":
      return <StageVideo {...props} />;
    case "image":
      return <ImageView url={sources.usable(urls?.previewImageUrls)[0]} output={output} onFailed={onFailed} onMeasured={props.onMeasured} />;
    case "audio": {
      const candidates = sources.usable(urls?.activeMediaUrls);
      return (
        <AudioView
          source={candidates[0]}
          fallback={candidates.find((url) => url !== main.url)}
          lyrics={props.lyrics}
          memoryKey={props.memoryKey}
          onFailed={onFailed}
        />
      );
    }
    case "text":
      return <TextPreview output={output} fallbackText={props.fallbackText} />;
  }
}

function StageVideo({ output, sources, memoryKey, identity, selected, onMeasured }: StageBodyProps) {
  const { urls, main, posterUrl, stillNeeded, playing, setPlayingIdentity, onFailed } = sources;
  const videoUrl = sources.usable(urls?.previewVideoUrls)[0];
  return (
    <VideoView
      output={output}
      posterUrl={posterUrl}
      videoUrl={videoUrl}
      stillUrl={stillNeeded ? videoUrl : undefined}
      playable={output?.path !== undefined || (urls?.previewVideoUrls.length ?? 0) > 0}
      playing={playing}
      pending={main.pending}
      memoryKey={memoryKey}
      onPlay={() => setPlayingIdentity(identity)}
      // An unselected node gives its picture back when the video is over.
      onEnded={() => {
        if (!selected) setPlayingIdentity(null);
      }}
      onFailed={onFailed}
      onMeasured={onMeasured}
    />
  );
}
