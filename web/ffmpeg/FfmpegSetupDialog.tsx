// The modal dialog that sets FFmpeg up: shows what is in use, downloads
// Studio's copy with progress and a way to stop it, and checks and stores an
// FFmpeg the user picks or one found on this computer.

import { useSettingsTranslation } from "../i18n";
import { DialogFrame, DialogProgress, progressPercent } from "../shell";
import { SetupChoiceView } from "./SetupChoiceView";
import { useFfmpegSetup } from "./useFfmpegSetup";
import "./ffmpegSetup.css";

export function FfmpegSetupDialog() {
  const { t } = useSettingsTranslation();
  const { status, state, sectionRef, download, check, choose, cancel } = useFfmpegSetup(t("ffmpeg.choose"));
  return (
    <DialogFrame dialogRef={sectionRef} className="ffmpeg-setup" title={t("ffmpeg.title")}>
      {state.step === "fetching" ? (
        <DialogProgress
          text={t("ffmpeg.downloading", { percent: progressPercent(state.fraction) })}
          fraction={state.fraction}
          stopLabel={t(state.stopping ? "ffmpeg.stopping" : "ffmpeg.cancel")}
          stopping={state.stopping}
          onStop={cancel}
        />
      ) : (
        <SetupChoiceView status={status} state={state} onCheck={check} onChoose={choose} onDownload={download} />
      )}
    </DialogFrame>
  );
}
