// The modal dialog that sets FFmpeg up: shows what is in use, downloads
// Studio's copy with progress and a way to stop it, and checks and stores an
// FFmpeg the user picks or one found on this computer.

import { useEffect, useRef, useState } from "react";

import { cancelFfmpegDownload, downloadFfmpeg, setFfmpegPath } from "../bridge/mediaCommands";
import { pickFfmpegExecutable } from "../bridge/pickers";
import type { FfmpegStatus } from "../bridge/types";
import { useSettingsTranslation, type TextKey } from "../i18n";
import { DIALOG_FRAME_CLASSES as FRAME, DialogFrame, useModalDialog } from "../shell";
import {
  closeFfmpegSetup,
  ffmpegSetupAwaited,
  refreshFfmpegStatus,
  storeFfmpegStatus,
  useFfmpegSetupStore,
} from "./ffmpegSetupStore";
import { DOWNLOAD_CANCELLED, rejectionCode, setupNotice } from "./setupNotice";
import "./ffmpegSetup.css";

export type SetupStep =
  | { step: "choose"; notice?: TextKey }
  | { step: "fetching"; fraction: number; stopping: boolean }
  | { step: "checking" };

const IDLE: SetupStep = { step: "choose" };
const BYTES_PER_MB = 1048576;

/** The download's size in whole megabytes, as the texts show it. */
export function downloadMegabytes(status: FfmpegStatus | null | undefined): number {
  return status ? Math.round(status.downloadBytes / BYTES_PER_MB) : 0;
}

function sourceLabel(status: FfmpegStatus | null | undefined): TextKey {
  if (!status || status.source === "none") return "ffmpeg.none";
  return status.source === "own" ? "ffmpeg.own" : "ffmpeg.studio";
}

export function FfmpegSetupDialog() {
  const { t } = useSettingsTranslation();
  const status = useFfmpegSetupStore((state) => state.status);
  const [state, setState] = useState<SetupStep>(IDLE);
  const sectionRef = useRef<HTMLElement>(null);
  const stepRef = useRef(state.step);
  stepRef.current = state.step;
  // Each action has its number: progress of an action that has ended must not move a later one's bar.
  const actionRef = useRef(0);

  useEffect(() => {
    void refreshFfmpegStatus();
  }, []);

  // Escape closes only the idle view: a download is stopped with its own button, a check is waited for.
  useModalDialog(sectionRef, () => {
    if (stepRef.current === "choose") closeFfmpegSetup();
  });

  // Back to where the user was (the Storage page's button, say) once the dialog has gone.
  useEffect(() => {
    const opener = document.activeElement;
    return () => {
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, []);

  const source = status?.source;
  useEffect(() => {
    const dialog = sectionRef.current;
    const first = dialog?.querySelector<HTMLElement>("[data-first]:not(:disabled)");
    (first ?? dialog)?.focus({ preventScroll: true });
  }, [state.step, source]);

  const run = async (action: (id: number) => Promise<FfmpegStatus>, started: SetupStep) => {
    actionRef.current += 1;
    const id = actionRef.current;
    setState(started);
    try {
      const next = await action(id);
      storeFfmpegStatus(next);
      setState(IDLE);
      if (ffmpegSetupAwaited()) closeFfmpegSetup();
    } catch (error) {
      if (rejectionCode(error) !== DOWNLOAD_CANCELLED) console.error("[FFmpeg] Setup failed", error);
      const notice = setupNotice(error);
      setState(notice === null ? IDLE : { step: "choose", notice });
    }
  };

  const download = () =>
    void run(
      (id) =>
        downloadFfmpeg((fraction) => {
          if (id !== actionRef.current || typeof fraction !== "number" || !Number.isFinite(fraction)) return;
          const reported = Math.min(1, Math.max(0, fraction));
          setState((current) =>
            current.step === "fetching" && reported > current.fraction ? { ...current, fraction: reported } : current,
          );
        }),
      { step: "fetching", fraction: 0, stopping: false },
    );

  const check = (path: string | null) => void run(() => setFfmpegPath(path), { step: "checking" });

  const choose = async () => {
    let path: string | null;
    try {
      path = await pickFfmpegExecutable(t("ffmpeg.choose"));
    } catch (error) {
      console.error("[FFmpeg] Setup failed", error);
      return;
    }
    if (path !== null) check(path);
  };

  const cancel = () => {
    setState((current) => (current.step === "fetching" ? { ...current, stopping: true } : current));
    // The download's own call ends the step when it settles.
    cancelFfmpegDownload().catch((error: unknown) => console.error("[FFmpeg] Setup failed", error));
  };

  const size = downloadMegabytes(status);
  const none = !status || status.source === "none";
  const checking = state.step === "checking";

  const body =
    state.step === "fetching" ? (
      <FetchingView fraction={state.fraction} stopping={state.stopping} onCancel={cancel} />
    ) : (
      <>
        <p>{t("ffmpeg.about", { size })}</p>
        <dl>
          <dt>{t("ffmpeg.inUse")}</dt>
          <dd>
            <strong>{t(sourceLabel(status))}</strong>
            {status?.version ? <small>{status.version}</small> : null}
            {status?.path ? <code title={status.path}>{status.path}</code> : null}
          </dd>
          {status?.found ? (
            <>
              <dt>{t("ffmpeg.found")}</dt>
              <dd className={FRAME.folder}>
                <code title={status.found}>{status.found}</code>
                <button type="button" disabled={checking} onClick={() => check(status.found)}>
                  {t("ffmpeg.useFound")}
                </button>
              </dd>
            </>
          ) : null}
        </dl>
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
          <button type="button" disabled={checking} onClick={() => void choose()}>
            {t("ffmpeg.choose")}
          </button>
          {status?.source === "own" && status.downloaded ? (
            <button type="button" disabled={checking} onClick={() => check(null)}>
              {t("ffmpeg.useStudio")}
            </button>
          ) : null}
          {status && !status.downloaded ? (
            <button
              type="button"
              className={none ? FRAME.primary : undefined}
              data-first={none ? "" : undefined}
              disabled={checking}
              onClick={download}
            >
              {t("ffmpeg.download", { size })}
            </button>
          ) : null}
        </footer>
      </>
    );

  return (
    <DialogFrame dialogRef={sectionRef} className="ffmpeg-setup" title={t("ffmpeg.title")}>
      {body}
    </DialogFrame>
  );
}

interface FetchingViewProps {
  fraction: number;
  stopping: boolean;
  onCancel(): void;
}

function FetchingView({ fraction, stopping, onCancel }: FetchingViewProps) {
  const { t } = useSettingsTranslation();
  const percent = Math.round(fraction * 100);
  return (
    <>
      <p role="status">{t("ffmpeg.downloading", { percent })}</p>
      <div className={FRAME.bar} role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span style={{ width: `${percent}%` }} />
      </div>
      <footer>
        <button type="button" disabled={stopping} onClick={onCancel}>
          {t(stopping ? "ffmpeg.stopping" : "ffmpeg.cancel")}
        </button>
      </footer>
    </>
  );
}
