import { Check, Copy, X } from "lucide-react";
import { useRef } from "react";

import { useSettingsTranslation } from "../../i18n";
import { useCopyFeedback, type CopyFeedbackState } from "../../shell";
import { InfoRow } from "./InfoRow";

export interface FailureBlockProps {
  /** The failure notice's message, else the run's error text. */
  message: string | undefined;
  code: string | undefined;
}

export function FailureBlock({ message, code }: FailureBlockProps) {
  const { t } = useSettingsTranslation();
  const field = useRef<HTMLInputElement>(null);
  const { state: copyState, copy } = useCopyFeedback(code ?? "");

  const onCopy = () => {
    if (code !== undefined) copy(code, field.current);
  };

  const buttonText =
    copyState === "copied"
      ? t("inspector.actions.errorCodeCopied")
      : copyState === "failed"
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
              className={`inspector-copy-button inspector-copy-${copyState}`}
              aria-label={buttonText}
              title={buttonText}
              onClick={onCopy}
            >
              <CopyIcon state={copyState} />
            </button>
          </dd>
        </div>
      )}
    </dl>
  );
}

function CopyIcon({ state }: { state: CopyFeedbackState }) {
  const Icon = state === "copied" ? Check : state === "failed" ? X : Copy;
  return <Icon size={13} aria-hidden="true" />;
}
