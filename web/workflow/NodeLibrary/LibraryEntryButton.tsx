import type { DragEvent } from "react";

import {
  formatPrice,
  localizedNodeTitle,
  nodePreviewMedia,
  nodePriceRange,
  type NodePreviewMedia,
  type PriceEntry,
} from "../../generation";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { endGraphDrag, startGraphDrag } from "../../model";
import type { PlaySource } from "../blobReplay/blobReplay";
import { useBlobReplay } from "../blobReplay/useBlobReplay";
import { useWorkflowGraphStore } from "../graphStore";
import { profileTags, type LibraryEntry } from "./libraryEntries";
import { usePreviewClip } from "./previewClip";

const TAG_SEPARATOR = "・";

export function previewOf(entry: LibraryEntry): NodePreviewMedia | undefined {
  return (
    (entry.variant === undefined ? undefined : nodePreviewMedia(entry.definition, entry.variant)) ??
    nodePreviewMedia(entry.definition)
  );
}

interface LibraryEntryButtonProps {
  entry: LibraryEntry;
  priceEntries: readonly PriceEntry[];
  /** Drawn as a tile with these sample media; a row without. */
  preview?: NodePreviewMedia;
  hovered?: boolean;
  onHover?: (key: string | null) => void;
}

function NsfwBadge() {
  return <span className="node-library-nsfw">NSFW</span>;
}

// A clip that cannot play leaves the tile's picture, with nothing to report.
const startClip = (element: HTMLVideoElement) => element.play();
const clipFailed = () => undefined;

function TileClip({ clip }: { clip: Required<PlaySource> }) {
  const replay = useBlobReplay<HTMLVideoElement>(clip, startClip, clipFailed);
  return (
    <video
      className="node-library-tile-video"
      src={clip.url}
      muted
      loop
      autoPlay
      playsInline
      aria-hidden="true"
      onError={(event) => void replay.errored(event.currentTarget)}
    />
  );
}

function TilePreviewVideo({ url }: { url: string }) {
  const clip = usePreviewClip(url);
  return clip === null ? null : <TileClip key={clip.url} clip={clip} />;
}

/** One node of the library: a click adds it to the graph, a drag hands it to the canvas. */
export function LibraryEntryButton({ entry, priceEntries, preview, hovered = false, onHover }: LibraryEntryButtonProps) {
  const { t } = useSettingsTranslation();
  const title = localizedNodeTitle(t, entry.definition, entry.variant);
  const tags = profileTags(t, entry.definition).join(TAG_SEPARATOR);
  const price = formatPrice(nodePriceRange(entry.definition, entry.variant, priceEntries), t, false);
  const tile = preview !== undefined;

  const onDragStart = (event: DragEvent<HTMLButtonElement>) => {
    startGraphDrag(
      event.dataTransfer,
      {
        kind: "node-template",
        templateType: entry.nodeType.type,
        ...(entry.nodeType.variantId === undefined ? {} : { variantId: entry.nodeType.variantId }),
      },
      title,
      { element: event.currentTarget, clientX: event.clientX, clientY: event.clientY },
    );
  };

  return (
    <button
      type="button"
      className={tile ? "node-library-entry node-library-tile" : "node-library-entry node-library-row"}
      draggable
      data-entry-key={entry.key}
      title={title}
      onClick={() => useWorkflowGraphStore.getState().addNodeFromTemplate(entry.nodeType)}
      onDragStart={onDragStart}
      onDragEnd={endGraphDrag}
      onPointerEnter={tile ? () => onHover?.(entry.key) : undefined}
      onPointerLeave={tile ? () => onHover?.(null) : undefined}
    >
      {preview !== undefined && (
        <span className="node-library-tile-media">
          <img src={preview.imageUrl} alt="" loading="lazy" decoding="async" draggable={false} />
          {hovered && preview.videoUrl !== undefined && <TilePreviewVideo url={preview.videoUrl} />}
          {entry.nsfw && <NsfwBadge />}
        </span>
      )}
      <span className="node-library-entry-text">
        <span className="node-library-entry-title">
          <span className="node-library-entry-name">{title}</span>
          {!tile && entry.nsfw && <NsfwBadge />}
        </span>
        {tags !== "" && <span className="node-library-entry-tags">{tags}</span>}
        {price !== "" && <span className="node-library-entry-price">{price}</span>}
      </span>
    </button>
  );
}
