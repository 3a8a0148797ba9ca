// The setup dialog's state and effects: the step it shows, the focus it
// moves, Escape, and the actions its buttons start.

import { useEffect, useRef, useState } from "react";

import { cancelFfmpegDownload, downloadFfmpeg, setFfmpegPath } from "../bridge/mediaCommands";
import type { FfmpegStatus } from "../bridge/types";
import { raisedFraction, useModalDialog } from "../shell";
import { closeFfmpegSetup, ffmpegSetupAwaited, refreshFfmpegStatus, useFfmpegSetupStore } from "./ffmpegSetupStore";
import { pickFfmpegPath, settleSetupAction } from "./setupActions";
import { IDLE, type SetupStep } from "./setupChoices";

export function useFfmpegSetup(pickerTitle: string) {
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
    const { next, stored } = await settleSetupAction(() => action(id));
    setState(next);
    if (stored && ffmpegSetupAwaited()) closeFfmpegSetup();
  };

  const onProgress = (id: number) => (fraction: unknown) => {
    if (id !== actionRef.current) return;
    setState((current) => {
      if (current.step !== "fetching") return current;
      const raised = raisedFraction(current.fraction, fraction);
      return raised === undefined ? current : { ...current, fraction: raised };
    });
  };

  const download = () => void run((id) => downloadFfmpeg(onProgress(id)), { step: "fetching", fraction: 0, stopping: false });

  const check = (path: string | null) => void run(() => setFfmpegPath(path), { step: "checking" });

  const choose = async () => {
    const path = await pickFfmpegPath(pickerTitle);
    if (path !== null) check(path);
  };

  const cancel = () => {
    setState((current) => (current.step === "fetching" ? { ...current, stopping: true } : current));
    // The download's own call ends the step when it settles.
    cancelFfmpegDownload().catch((error: unknown) => console.error("[FFmpeg] Setup failed", error));
  };

  return { status, state, sectionRef, download, check, choose: () => void choose(), cancel };
}
