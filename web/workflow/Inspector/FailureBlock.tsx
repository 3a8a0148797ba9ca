import { Check, Copy, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { useSettingsTranslation } from "../../i18n";
import { copyTextToClipboard } from "../../shell";
import { InfoRow } from "./InfoRow";

type CopyState = "idle" | "copied" | "failed";

// Long enough to read the result, short enough that a second copy is offered again soon.
const COPY_FEEDBACK_MS = 2500;

export interface FailureBlockProps {
  /** The failure notice's message, else the run's error text. */
  message: string | undefined;
  code: string | undefined;
}

export function FailureBlock({ message, code }: FailureBlockProps) {
  const { t } = useSettingsTranslation();
  const field = useRef<HTMLInputElement>(null);
  // Each answer is a new state, so that a second copy restarts the wait.
  const [copy, setCopy] = useState<{ state: CopyState; answer: number }>({ state: "idle", answer: 0 });
  const shownCode = useRef(code);
  shownCode.current = code;

  // Feedback about an earlier code must not stand beside a new one.
  useEffect(() => setCopy((current) => ({ state: "idle", answer: current.answer + 1 })), [code]);
  useEffect(() => {
    if (copy.state === "idle") return undefined;
    const timer = window.setTimeout(() => setCopy({ state: "idle", answer: copy.answer + 1 }), COPY_FEEDBACK_MS);
    return () => window.clearTimeout(timer);
  }, [copy]);

  const onCopy = () => {
    if (code === undefined) return;
    const asked = code;
    const settle = (state: CopyState) => {
      if (shownCode.current === asked) setCopy((current) => ({ state, answer: current.answer + 1 }));
    };
    void copyTextToClipboard(asked, field.current).then(
      () => settle("copied"),
      () => settle("failed"),
    );
  };

  const buttonText =
    copy.state === "copied"
      ? t("inspector.actions.errorCodeCopied")
      : copy.state === "failed"
        ? t("inspector.actions.copyErrorCodeFailed")
        : t("inspector.actions.copyErrorCode");
  const hasMessage = message !== undefined && message !== "";
  const hasCode = code !== undefined && code !== "";

  return (
    <dl className="inspector-rows inspector-failure">
      {hasMessage && <InfoRow label={t("inspector.fields.error")} value={message} />}
      {hasCode && (
        <div className="inspector-row">
          <dt className="inspector-row-label">{t("inspector.fields.errorCode")}</dt>
          <dd className="inspector-row-value inspector-error-code">
            <input ref={field} className="inspector-error-code-field" readOnly value={code} aria-label={t("inspector.fields.errorCode")} />
            <button
              type="button"
              className={`inspector-copy-button inspector-copy-${copy.state}`}
              aria-label={buttonText}
              title={buttonText}
              onClick={onCopy}
            >
              <CopyIcon state={copy.state} />
            </button>
          </dd>
        </div>
      )}
    </dl>
  );
}

function CopyIcon({ state }: { state: CopyState }) {
  const Icon = state === "copied" ? Check : state === "failed" ? X : Copy;
  return <Icon size={13} aria-hidden="true" />;
}
