// The FFmpeg section of Settings › Storage: which FFmpeg is in use, where it
// lies, and the way into the setup dialog.

import { useEffect, useId } from "react";

import type { FfmpegStatus } from "../bridge/types";
import { useSettingsTranslation, type TextKey } from "../i18n";
import type { StorageSectionProps } from "../session";
import { openFfmpegSetup, refreshFfmpegStatus, useFfmpegSetupStore } from "./ffmpegSetupStore";

function captionKey(status: FfmpegStatus): TextKey {
  if (status.source === "none") return "ffmpeg.inUse";
  return status.source === "own" ? "ffmpeg.own" : "ffmpeg.studio";
}

export function FfmpegSettingsSection({ open }: StorageSectionProps) {
  const { t } = useSettingsTranslation();
  const status = useFfmpegSetupStore((state) => state.status);
  const captionId = useId();

  // Mounted when the tab is shown: every opening and every switch to the tab asks again.
  useEffect(() => {
    if (open) void refreshFfmpegStatus();
  }, [open]);

  // Unknown or unavailable: the section would only say nothing useful.
  if (!status) return null;

  const caption = status.version ? `${t(captionKey(status))} · ${status.version}` : t(captionKey(status));
  const shown = status.path ?? t("ffmpeg.none");
  return (
    <section className="settings-section ffmpeg-settings">
      <div className="settings-section-title">
        <strong>{t("ffmpeg.title")}</strong>
        <span>{t("ffmpeg.settingsDescription")}</span>
      </div>
      <div className="settings-field-grid storage-field-grid">
        <div className="settings-field settings-path-field">
          <span className="settings-field-caption" id={captionId}>
            {caption}
          </span>
          <div className="storage-tab-path-row">
            <input className="settings-field-text" readOnly value={shown} title={status.path ?? undefined} aria-labelledby={captionId} />
            <button type="button" className="storage-tab-browse" onClick={openFfmpegSetup}>
              {t(status.source === "none" ? "ffmpeg.setUp" : "ffmpeg.change")}
            </button>
          </div>
        </div>
      </div>
    </section>
  );
}
