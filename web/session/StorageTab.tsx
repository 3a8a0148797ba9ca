// The Storage tab of the settings dialog: where new workflows, the cache and
// temporary files go and how large the cache may grow. Every change is
// saved at once; the saved settings replace the shared cached value.

import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";

import { pickFolder } from "../bridge/pickers";
import { updateAppStorageSettings } from "../bridge/storageCommands";
import type { ResolvedStorageSettings, StorageSettingsUpdate } from "../bridge/types";
import { useSettingsTranslation } from "../i18n";
import { CACHE_LIMIT_MAX_GB, CACHE_LIMIT_MIN_GB, CACHE_LIMIT_STEP_GB, readCacheLimit } from "./cacheLimit";
import { STORAGE_SETTINGS_QUERY_KEY, useStorageSettingsQuery } from "./storageSettingsQuery";
import "./storageTab.css";

/** What a section of another subsystem on this page is told. */
export interface StorageSectionProps {
  /** Whether the settings dialog is open. */
  open: boolean;
}

export interface StorageTabProps extends StorageSectionProps {
  /**
   * The slot for other subsystems' sections (the FFmpeg section of the tool
   * management), shown below the storage sections on the same page.
   */
  children?: ReactNode;
}

type FolderKey = "defaultWorkflowDir" | "cacheDir" | "tempDir";

const FOLDER_PICKERS = {
  defaultWorkflowDir: "storage.pickers.defaultWorkflowDir",
  cacheDir: "storage.pickers.cacheDir",
  tempDir: "storage.pickers.tempDir",
} as const;

/** An update made of the loaded values, never of partly edited text. */
function updateOf(settings: ResolvedStorageSettings, change: Partial<StorageSettingsUpdate>): StorageSettingsUpdate {
  return {
    defaultWorkflowDir: settings.defaultWorkflowDir,
    outputMode: settings.outputMode,
    cacheDir: settings.cacheDir,
    tempDir: settings.tempDir,
    cacheLimitGb: settings.cacheLimitGb,
    ...change,
  };
}

interface SectionProps {
  title: string;
  description: string;
  children: ReactNode;
}

function StorageSection({ title, description, children }: SectionProps) {
  return (
    <section className="settings-section">
      <div className="settings-section-title">
        <strong>{title}</strong>
        <span>{description}</span>
      </div>
      {children}
    </section>
  );
}

interface PathFieldProps {
  caption: string;
  value: string;
  browseLabel: string;
  onBrowse(): void;
}

function StoragePathField({ caption, value, browseLabel, onBrowse }: PathFieldProps) {
  // Named by its caption alone: a wrapping label would add the button's text.
  const captionId = useId();
  return (
    <div className="settings-field">
      <span className="settings-field-caption" id={captionId}>
        {caption}
      </span>
      <div className="storage-tab-path-row">
        <input className="settings-field-text" readOnly value={value} title={value} aria-labelledby={captionId} />
        <button type="button" className="storage-tab-browse" onClick={onBrowse}>
          {browseLabel}
        </button>
      </div>
    </div>
  );
}

interface CacheLimitFieldProps {
  caption: string;
  hint: string;
  value: number;
  /** Saves the limit; answers whether the save succeeded. */
  onCommit(limit: number): Promise<boolean>;
}

function CacheLimitField({ caption, hint, value, onCommit }: CacheLimitFieldProps) {
  const [text, setText] = useState(String(value));
  // The field follows the settings whenever they change, a save included.
  useEffect(() => setText(String(value)), [value]);
  const valueRef = useRef(value);
  valueRef.current = value;

  const commit = () => {
    const limit = readCacheLimit(text);
    if (limit === null) {
      setText(String(value));
      return;
    }
    setText(String(limit));
    if (limit === value) return;
    // A refused limit leaves the settings as they were, and so the field shows them again.
    void onCommit(limit).then((saved) => {
      if (!saved) setText(String(valueRef.current));
    });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
  };

  const captionId = useId();
  const hintId = useId();
  return (
    <div className="settings-field">
      <span className="settings-field-caption" id={captionId}>
        {caption}
      </span>
      <input
        className="settings-field-text"
        type="number"
        min={CACHE_LIMIT_MIN_GB}
        max={CACHE_LIMIT_MAX_GB}
        step={CACHE_LIMIT_STEP_GB}
        value={text}
        aria-labelledby={captionId}
        aria-describedby={hintId}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={onKeyDown}
      />
      <span className="storage-tab-hint" id={hintId}>
        {hint}
      </span>
    </div>
  );
}

export function StorageTab({ open, children }: StorageTabProps) {
  const { t } = useSettingsTranslation();
  const queryClient = useQueryClient();
  const query = useStorageSettingsQuery(open);
  const settings = query.data;
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);

  const save = async (update: StorageSettingsUpdate): Promise<boolean> => {
    setSaving(true);
    setSaveError(null);
    try {
      const saved = await updateAppStorageSettings(update);
      queryClient.setQueryData(STORAGE_SETTINGS_QUERY_KEY, saved);
      return true;
    } catch (error) {
      console.error("[Settings] Failed to update storage settings", error);
      // The native side answers plain strings, which are not for people.
      setSaveError(error instanceof Error ? error.message : t("storage.errors.saveFailed"));
      return false;
    } finally {
      setSaving(false);
    }
  };

  const browse = async (key: FolderKey) => {
    if (settings === undefined) return;
    const folder = await pickFolder(t(FOLDER_PICKERS[key]), settings[key]);
    if (folder === null) return;
    await save(updateOf(settings, { [key]: folder }));
  };

  const pathField = (key: FolderKey, caption: string) =>
    settings === undefined ? null : (
      <StoragePathField
        caption={caption}
        value={settings[key]}
        browseLabel={t("storage.actions.browse")}
        onBrowse={() => void browse(key)}
      />
    );

  const notLoaded = (
    <p className="storage-tab-note">{query.isError ? t("storage.errors.loadFailed") : t("storage.loading")}</p>
  );

  return (
    <div className="settings-form-page storage-tab">
      <StorageSection title={t("storage.workflowTitle")} description={t("storage.workflowDescription")}>
        {settings === undefined ? (
          notLoaded
        ) : (
          <div className="settings-field-grid">
            {pathField("defaultWorkflowDir", t("storage.defaultWorkflowDir"))}
            <label className="settings-field">
              <span className="settings-field-caption">{t("storage.outputMode")}</span>
              {/* One mode exists: choosing changes nothing. */}
              <select className="settings-field-select" value={settings.outputMode} onChange={() => undefined}>
                <option value="workflowSidecar">{t("storage.outputModes.workflowSidecar")}</option>
              </select>
            </label>
          </div>
        )}
      </StorageSection>
      <StorageSection title={t("storage.cacheTitle")} description={t("storage.cacheDescription")}>
        {settings === undefined ? (
          notLoaded
        ) : (
          <>
            <div className="settings-field-grid">
              {pathField("cacheDir", t("storage.cacheDir"))}
              {pathField("tempDir", t("storage.tempDir"))}
              <CacheLimitField
                caption={t("storage.cacheLimitGb")}
                hint={t("storage.cacheLimitHint")}
                value={settings.cacheLimitGb}
                onCommit={(limit) => save(updateOf(settings, { cacheLimitGb: limit }))}
              />
              <label className="settings-field">
                <span className="settings-field-caption">{t("storage.settingsPath")}</span>
                <input className="settings-field-text" readOnly value={settings.settingsPath} title={settings.settingsPath} />
              </label>
            </div>
            {saving ? <p className="storage-tab-note">{t("storage.saving")}</p> : null}
            {saveError !== null ? (
              <p className="storage-tab-error" role="alert">
                {saveError}
              </p>
            ) : null}
          </>
        )}
      </StorageSection>
      {children}
    </div>
  );
}
