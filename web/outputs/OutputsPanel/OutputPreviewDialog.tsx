// A modal look at one output: the picture, the whole text, or a player.
// A native modal dialog keeps the rest of the studio live but unreachable,
// without making the studio shell inert around it.

import { Music, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";

import { toAssetUrl } from "../../bridge";
import { useSettingsTranslation } from "../../i18n";
import { firstUntriedUrl, outputMediaUrls } from "../mediaUrls";
import { outputText } from "../outputReaders";
import type { OutputAsset } from "../outputsStore";
import { mainRemoteUrls } from "../remoteAvailability";
import { MediaPlayer } from "./MediaPlayer";

/** Where the dialog shows the output from, best first. */
export function previewDialogUrls(output: OutputAsset): string[] {
  const asset = (path: string | undefined) => (path === undefined ? [] : [toAssetUrl(path)]);
  const images =
    output.kind === "image"
      ? [...asset(output.thumbnailPath), ...asset(output.firstFramePath), ...outputMediaUrls(output, "image").previewImageUrls]
      : [];
  return [...new Set([...asset(output.path), ...mainRemoteUrls(output), ...images])];
}

export function OutputPreviewDialog({ output, onDismiss }: { output: OutputAsset; onDismiss: () => void }) {
  const { t } = useSettingsTranslation();
  const dialog = useRef<HTMLDialogElement>(null);
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => new Set());
  const urls = useMemo(() => previewDialogUrls(output), [output]);
  const url = firstUntriedUrl(urls, failed);
  const markFailed = (bad: string) => setFailed((before) => new Set(before).add(bad));

  useEffect(() => {
    const element = dialog.current;
    if (element === null) return undefined;
    if (typeof element.showModal === "function" && !element.open) element.showModal();
    else element.setAttribute("open", "");
    return () => {
      if (typeof element.close === "function" && element.open) element.close();
    };
  }, []);

  return (
    <dialog
      ref={dialog}
      className={`output-preview-dialog ${output.kind}`}
      aria-modal="true"
      aria-label={output.name}
      onCancel={(event) => {
        event.preventDefault();
        onDismiss();
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget) onDismiss();
      }}
      onKeyDown={(event) => event.stopPropagation()}
    >
      <header className="output-preview-heading">
        <h2>{output.name}</h2>
        <button type="button" className="output-preview-close" aria-label={t("outputs.preview.close")} title={t("outputs.preview.close")} onClick={onDismiss}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      <div className="output-preview-body">
        <PreviewContent output={output} url={url} onFailed={markFailed} />
      </div>
    </dialog>
  );
}

function PreviewContent({ output, url, onFailed }: { output: OutputAsset; url: string | undefined; onFailed: (url: string) => void }) {
  const { t } = useSettingsTranslation();
  const own = output.kind === "text" ? outputText(output) : undefined;
  const [text, setText] = useState<{ url: string; text: string } | null>(null);
  useEffect(() => {
    if (output.kind !== "text" || own !== undefined || url === undefined) return undefined;
    let live = true;
    fetch(url)
      .then((response) => {
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        return response.text();
      })
      .then(
        (body) => live && setText({ url, text: body }),
        () => live && onFailed(url),
      );
    return () => {
      live = false;
    };
  }, [output.kind, own, url, onFailed]);

  if (own !== undefined) return <pre className="output-preview-text">{own}</pre>;
  if (url === undefined) return <p className="output-preview-unavailable">{t("outputs.preview.unavailable")}</p>;
  switch (output.kind) {
    case "text":
      return text?.url === url ? (
        <pre className="output-preview-text">{text.text}</pre>
      ) : (
        <p className="output-preview-loading">{t("outputs.preview.loading")}</p>
      );
    case "image":
      return <img className="output-preview-image" src={url} alt={output.name} onError={() => onFailed(url)} />;
    case "audio":
      return (
        <>
          <Music className="output-preview-music" size={64} strokeWidth={1} aria-hidden="true" />
          <MediaPlayer kind="audio" url={url} onFailed={() => onFailed(url)} />
        </>
      );
    default:
      return <MediaPlayer kind="video" url={url} onFailed={() => onFailed(url)} />;
  }
}
