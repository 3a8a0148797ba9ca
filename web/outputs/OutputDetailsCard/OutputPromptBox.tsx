import { AlertCircle, Check, Copy } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { useSettingsTranslation } from "../../i18n";
import { copyTextToClipboard, useTextEditContextMenu } from "../../shell";

/** How long the button tells how the last copy went. */
export const COPY_FEEDBACK_MS = 2500;

type CopyState = "idle" | "copied" | "failed";

export interface OutputPromptBoxProps {
  /** The output shown; another output starts the box afresh. */
  outputId: string;
  prompt: string;
  label: string;
}

const ignoreEdit = () => undefined;

/** The prompt of an output, read-only, with a button that copies it. */
export function OutputPromptBox({ outputId, prompt, label }: OutputPromptBoxProps) {
  const { t } = useSettingsTranslation();
  const field = useRef<HTMLTextAreaElement>(null);
  const menu = useTextEditContextMenu({ onChange: ignoreEdit });
  const { closeMenu } = menu;
  // Each copy counts as a change, so that a second copy restarts the wait.
  const [copy, setCopy] = useState<{ state: CopyState; serial: number }>({ state: "idle", serial: 0 });
  // A copy answered after the shown prompt changed says nothing about it.
  const shown = useRef(0);

  useEffect(() => {
    shown.current += 1;
    setCopy((current) => (current.state === "idle" ? current : { state: "idle", serial: current.serial + 1 }));
    closeMenu();
    if (field.current) field.current.scrollTop = 0;
  }, [outputId, prompt, closeMenu]);

  useEffect(() => {
    if (copy.state === "idle") return undefined;
    const timer = window.setTimeout(
      () => setCopy((current) => (current.serial === copy.serial ? { state: "idle", serial: current.serial + 1 } : current)),
      COPY_FEEDBACK_MS,
    );
    return () => window.clearTimeout(timer);
  }, [copy]);

  const copyPrompt = useCallback(() => {
    const asked = shown.current;
    const settle = (state: CopyState) => {
      if (shown.current === asked) setCopy((current) => ({ state, serial: current.serial + 1 }));
    };
    copyTextToClipboard(prompt, field.current).then(
      () => settle("copied"),
      () => settle("failed"),
    );
  }, [prompt]);

  const [caption, Icon] =
    copy.state === "copied"
      ? [t("inspector.actions.promptCopied"), Check]
      : copy.state === "failed"
        ? [t("inspector.actions.copyPromptFailed"), AlertCircle]
        : [t("inspector.actions.copyPrompt"), Copy];
  const lines = prompt.split("\n").length;

  return (
    <div className="output-details-row is-wide">
      <dt className="output-details-label">
        <span>{label}</span>
        <button
          type="button"
          className={`output-details-copy is-${copy.state}`}
          aria-label={caption}
          title={caption}
          onClick={copyPrompt}
        >
          <Icon size={13} aria-hidden="true" />
        </button>
      </dt>
      <dd>
        <textarea
          ref={field}
          className="output-details-prompt"
          readOnly
          value={prompt}
          rows={Math.min(6, Math.max(2, lines))}
          spellCheck={false}
          aria-label={label}
          onContextMenu={menu.onContextMenu}
        />
        {menu.menu}
      </dd>
    </div>
  );
}
