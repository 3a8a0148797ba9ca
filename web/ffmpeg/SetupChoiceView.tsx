// The setup dialog's idle view: what is in use, an FFmpeg found on this
// computer, the last failure, and the ways to set FFmpeg up.

import type { FfmpegStatus } from "../bridge/types";
import { useSettingsTranslation } from "../i18n";
import { DIALOG_FRAME_CLASSES as FRAME } from "../shell";
import { closeFfmpegSetup } from "./ffmpegSetupStore";
import { downloadMegabytes, idleChoices, sourceLabel, type SetupStep } from "./setupChoices";

export interface SetupChoiceViewProps {
  status: FfmpegStatus | null | undefined;
  state: Exclude<SetupStep, { step: "fetching" }>;
  onCheck(path: string | null): void;
  onChoose(): void;
  onDownload(): void;
}

export function SetupChoiceView({ status, state, onCheck, onChoose, onDownload }: SetupChoiceViewProps) {
  const { t } = useSettingsTranslation();
  const size = downloadMegabytes(status);
  const { none, offerStudio, offerDownload } = idleChoices(status);
  const checking = state.step === "checking";
  return (
    <>
      <p>{t("ffmpeg.about", { size })}</p>
      <FfmpegInUse status={status} checking={checking} onCheck={onCheck} />
      {state.step === "choose" && state.notice ? (
        <p className={FRAME.notice} role="status">
          {t(state.notice)}
        </p>
      ) : null}
      {checking ? <p role="status">{t("ffmpeg.checking")}</p> : null}
      <footer>
        <button type="button" disabled={checking} onClick={closeFfmpegSetup}>
          {t(none ? "ffmpeg.notNow" : "ffmpeg.close")}
        </button>
        <button type="button" disabled={checking} onClick={onChoose}>
          {t("ffmpeg.choose")}
        </button>
        {offerStudio ? (
          <button type="button" disabled={checking} onClick={() => onCheck(null)}>
            {t("ffmpeg.useStudio")}
          </button>
        ) : null}
        {offerDownload ? (
          <button
            type="button"
            className={none ? FRAME.primary : undefined}
            data-first={none ? "" : undefined}
            disabled={checking}
            onClick={onDownload}
          >
            {t("ffmpeg.download", { size })}
          </button>
        ) : null}
      </footer>
    </>
  );
}

interface FfmpegInUseProps {
  status: FfmpegStatus | null | undefined;
  checking: boolean;
  onCheck(path: string): void;
}

function FfmpegInUse({ status, checking, onCheck }: FfmpegInUseProps) {
  const { t } = useSettingsTranslation();
  const found = status?.found;
  return (
    <dl>
      <dt>{t("ffmpeg.inUse")}</dt>
      <dd>
        <strong>{t(sourceLabel(status))}</strong>
        {status?.version ? <small>{status.version}</small> : null}
        {status?.path ? <code title={status.path}>{status.path}</code> : null}
      </dd>
      {found ? (
        <>
          <dt>{t("ffmpeg.found")}</dt>
          <dd className={FRAME.folder}>
            <code title={found}>{found}</code>
            <button type="button" disabled={checking} onClick={() => onCheck(found)}>
              {t("ffmpeg.useFound")}
            </button>
          </dd>
        </>
      ) : null}
    </dl>
  );
}
