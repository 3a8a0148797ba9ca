// The scrolling grid of tiles. Only the rows in and near the view are
// mounted; the others are a padding of known height.

import { useEffect, useMemo, useRef, type DragEvent, type MouseEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { useSettingsStore } from "../../shell";
import type { OutputAsset } from "../outputsStore";
import { OutputTile } from "./OutputTile";
import type { FailedUrlMemory } from "./OutputTileFace";
import type { KindFilter, OutputsView, SortOrder } from "./shownOutputs";
import { bindSmoothWheel } from "./smoothWheel";
import { useTileWindow } from "./tileWindow";

export interface OutputsGridProps {
  view: OutputsView;
  filter: KindFilter;
  sort: SortOrder;
  shown: readonly OutputAsset[];
  selectedId: string | null;
  onSelect: (output: OutputAsset) => void;
  onOpen: (output: OutputAsset) => void;
  onMenu: (event: MouseEvent<HTMLButtonElement>, output: OutputAsset) => void;
  onDragStart: (event: DragEvent<HTMLButtonElement>, output: OutputAsset) => void;
  /** What the grid says when it has no tile. */
  empty: React.ReactNode;
}

export function OutputsGrid({ view, filter, sort, shown, selectedId, onSelect, onOpen, onMenu, onDragStart, empty }: OutputsGridProps) {
  const { t } = useSettingsTranslation();
  const fit = useSettingsStore((state) => state.fitOutputThumbnails);
  const grid = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = grid.current;
    return element === null ? undefined : bindSmoothWheel(element);
  }, [view, filter, sort]);
  const tiles = useMemo(() => withOccurrences(shown), [shown]);
  const { window: rows, onScroll } = useTileWindow(grid, tiles.length);
  // Tiles unmount when they leave the view; what failed to show is kept here so it is not asked for again.
  const failedUrls = useRef<FailedUrlMemory>(new Map());
  const onThisComputerText = t("outputs.states.onThisComputer");

  return (
    <div ref={grid} className={`outputs-grid ${fit ? "fit-contain" : "fit-cover"}`} data-output-count={tiles.length} onScroll={onScroll}>
      {tiles.length > 0 ? (
        <div
          className="outputs-grid-rows"
          style={{
            height: rows.height,
            paddingTop: rows.offset,
            gridTemplateColumns: `repeat(${rows.columns}, minmax(0, 1fr))`,
            gridAutoRows: rows.rowHeight,
          }}
        >
          {tiles.slice(rows.start, rows.end).map(({ output, key }) => (
            <OutputTile
              key={key}
              output={output}
              view={view}
              onThisComputerText={onThisComputerText}
              selected={output.id === selectedId}
              failedUrls={failedUrls.current}
              onSelect={onSelect}
              onOpen={onOpen}
              onMenu={onMenu}
              onDragStart={onDragStart}
            />
          ))}
        </div>
      ) : (
        empty
      )}
    </div>
  );
}

// The cloud may list one medium twice; each listing still needs its own key.
function withOccurrences(outputs: readonly OutputAsset[]): { output: OutputAsset; key: string }[] {
  const seen = new Map<string, number>();
  return outputs.map((output) => {
    const count = seen.get(output.id) ?? 0;
    seen.set(output.id, count + 1);
    return { output, key: count === 0 ? output.id : `${output.id}#${count}` };
  });
}
