// The nodes the user may add to the workflow graph, grouped by what they
// make, searchable and filtered by kind. Entries the settings hide are
// counted in a notice that leads to those settings.

import { useMemo, useState } from "react";

import { usePricingStore, type DefinitionKindFilter } from "../../generation";
import { useSettingsTranslation } from "../../i18n/useSettingsTranslation";
import { WorkspacePanel, openSettings, useSettingsStore } from "../../shell";
import { LibraryEntryButton, previewOf } from "./LibraryEntryButton";
import { KIND_FILTERS, libraryEntries, libraryView, type HiddenEntries, type LibraryGroup } from "./libraryEntries";
import "./nodeLibrary.css";

function HiddenNotice({ hidden }: { hidden: HiddenEntries }) {
  const { t } = useSettingsTranslation();
  if (hidden.reason === null) return null;
  return (
    <div className="node-library-hidden" role="note">
      <span className="node-library-hidden-count">{t("nodeLibrary.hidden.count", { count: hidden.count })}</span>
      <span className="node-library-hidden-reason">{t(`nodeLibrary.hidden.${hidden.reason}`)}</span>
      <button type="button" className="node-library-open-settings" onClick={() => openSettings("general")}>
        {t("nodeLibrary.hidden.openSettings")}
      </button>
    </div>
  );
}

function LibraryGroupSection({ group, tiles }: { group: LibraryGroup; tiles: boolean }) {
  const { t } = useSettingsTranslation();
  const priceEntries = usePricingStore((state) => state.entries);
  const [hoveredKey, setHoveredKey] = useState<string | null>(null);
  const withMedia = group.entries.map((entry) => ({ entry, preview: tiles ? previewOf(entry) : undefined }));
  const tileEntries = withMedia.filter((each) => each.preview !== undefined);
  const rowEntries = withMedia.filter((each) => each.preview === undefined);
  const titleId = `node-library-group-${group.id}`;
  return (
    <section className="node-library-group" aria-labelledby={titleId}>
      <h3 className="node-library-group-title" id={titleId}>
        <span>{t(`nodeLibrary.groups.${group.id}`)}</span>
        <span className="node-library-group-count">{group.entries.length}</span>
      </h3>
      {tileEntries.length > 0 && (
        <div className="node-library-tiles">
          {tileEntries.map(({ entry, preview }) => (
            <LibraryEntryButton
              key={entry.key}
              entry={entry}
              preview={preview}
              priceEntries={priceEntries}
              hovered={hoveredKey === entry.key}
              onHover={setHoveredKey}
            />
          ))}
        </div>
      )}
      {rowEntries.length > 0 && (
        <div className="node-library-rows">
          {rowEntries.map(({ entry }) => (
            <LibraryEntryButton key={entry.key} entry={entry} priceEntries={priceEntries} />
          ))}
        </div>
      )}
    </section>
  );
}

export function NodeLibraryPanel() {
  const { t } = useSettingsTranslation();
  const [filter, setFilter] = useState<DefinitionKindFilter>("all");
  const [search, setSearch] = useState("");
  const enableNsfwNodes = useSettingsStore((state) => state.enableNsfwNodes);
  const enableThirdPartyModels = useSettingsStore((state) => state.enableThirdPartyModels);
  const tiles = useSettingsStore((state) => state.nodeLibraryTiles);
  const entries = useMemo(() => libraryEntries(filter), [filter]);
  const view = useMemo(
    () => libraryView(t, entries, { enableNsfwNodes, enableThirdPartyModels }, search),
    [t, entries, enableNsfwNodes, enableThirdPartyModels, search],
  );

  return (
    <WorkspacePanel className="node-library-panel">
      <div className="node-library-toolbar">
        <input
          type="search"
          className="node-library-search"
          value={search}
          placeholder={t("nodeLibrary.search")}
          aria-label={t("nodeLibrary.search")}
          onChange={(event) => setSearch(event.target.value)}
        />
        <div className="node-library-filters" role="group">
          {KIND_FILTERS.map((kind) => (
            <button
              key={kind}
              type="button"
              className={kind === filter ? "node-library-filter active" : "node-library-filter"}
              aria-pressed={kind === filter}
              onClick={() => setFilter(kind)}
            >
              {t(`nodeLibrary.filters.${kind}`)}
            </button>
          ))}
        </div>
      </div>
      <HiddenNotice hidden={view.hidden} />
      <div className="node-library-list">
        {view.groups.length === 0 ? (
          <p className="node-library-empty">{t("nodeLibrary.empty")}</p>
        ) : (
          view.groups.map((group) => <LibraryGroupSection key={group.id} group={group} tiles={tiles} />)
        )}
      </div>
    </WorkspacePanel>
  );
}
