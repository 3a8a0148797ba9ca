// A question the studio asks before it does something that cannot be taken
// back: a title, a sentence and a row of answers. Escape gives the answer
// that leaves everything as it was.

import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from "react";

import { DIALOG_FRAME_CLASSES as FRAME, DialogFrame } from "../dialogFrame";
import { useModalDialog } from "./useModalDialog";

export interface QuestionChoice<C extends string> {
  id: C;
  label: string;
  /** The answer the question proposes; it has the focus when the question opens. */
  primary?: boolean;
}

export interface Question<C extends string> {
  title: string;
  message: string;
  choices: readonly QuestionChoice<C>[];
  /** The answer of Escape. */
  dismiss: C;
}

export interface QuestionDialogProps<C extends string> {
  question: Question<C>;
  onAnswer(choice: C): void;
}

export function QuestionDialog<C extends string>({ question, onAnswer }: QuestionDialogProps<C>) {
  const dialogRef = useRef<HTMLElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const messageId = useId();
  useModalDialog(dialogRef, () => onAnswer(question.dismiss));
  useEffect(() => {
    (primaryRef.current ?? dialogRef.current)?.focus();
  }, []);

  return (
    <DialogFrame dialogRef={dialogRef} className="studio-question" title={question.title} role="alertdialog" describedBy={messageId}>
      <p id={messageId}>{question.message}</p>
      <footer>
        {question.choices.map((choice) => (
          <button
            key={choice.id}
            ref={choice.primary === true ? primaryRef : undefined}
            type="button"
            className={choice.primary === true ? FRAME.primary : undefined}
            onClick={() => onAnswer(choice.id)}
          >
            {choice.label}
          </button>
        ))}
      </footer>
    </DialogFrame>
  );
}

interface PendingQuestion<C extends string> {
  question: Question<C>;
  answer(choice: C): void;
}

/**
 * Asks one question at a time: `ask` shows it and settles with the answer.
 * A question asked while another is open answers the earlier one with its
 * dismissal, and so does the owner going away.
 */
export function useQuestion<C extends string>(): { ask(question: Question<C>): Promise<C>; dialog: ReactNode } {
  const [pending, setPending] = useState<PendingQuestion<C> | null>(null);
  const pendingRef = useRef<PendingQuestion<C> | null>(null);

  const settle = useCallback((choice?: C) => {
    const current = pendingRef.current;
    if (current === null) return;
    pendingRef.current = null;
    setPending(null);
    current.answer(choice ?? current.question.dismiss);
  }, []);

  const ask = useCallback(
    (question: Question<C>) =>
      new Promise<C>((resolve) => {
        settle();
        const next = { question, answer: resolve };
        pendingRef.current = next;
        setPending(next);
      }),
    [settle],
  );

  useEffect(() => () => settle(), [settle]);

  const dialog = pending === null ? null : <QuestionDialog question={pending.question} onAnswer={(choice) => settle(choice)} />;
  return { ask, dialog };
}
