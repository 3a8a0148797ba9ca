import { AlertCircle, Check, Copy } from "lucide-react";
import { useCallback, useEffect, useRef } from "react";

import { useSettingsTranslation } from "../../i18n";
import { useCopyFeedback, useTextEditContextMenu } from "../../shell";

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
  const { state: copyState, copy } = useCopyFeedback(`${outputId}\n${prompt}`);

  useEffect(() => {
    closeMenu();
    if (field.current) field.current.scrollTop = 0;
  }, [outputId, prompt, closeMenu]);

  const copyPrompt = useCallback(() => copy(prompt, field.current), [copy, prompt]);

  const [caption, Icon] =
    copyState === "copied"
      ? [t("inspector.actions.promptCopied"), Check]
      : copyState === "failed"
        ? [t("inspector.actions.copyPromptFailed"), AlertCircle]
        : [t("inspector.actions.copyPrompt"), Copy];
  const lines = prompt.split("\n").length;

  return (
    <div className="output-details-row is-wide">
      <dt className="output-details-label">
        <span>{label}</span>
        <button
          type="button"
          className={`output-details-copy is-${copyState}`}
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
