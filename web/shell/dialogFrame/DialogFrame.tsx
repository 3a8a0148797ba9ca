// The frame the studio's modal dialogs share: a backdrop on the page body
// (outside the studio shell that the dialog makes inert) and a titled card.

import type { ReactNode, RefObject } from "react";
import { createPortal } from "react-dom";

import { DIALOG_FRAME_CLASSES as FRAME } from "./dialogFrameClasses";

export interface DialogFrameProps {
  dialogRef: RefObject<HTMLElement | null>;
  /** Added to the card's class. */
  className: string;
  title: string;
  /** Written as `data-step`, for the dialogs that go through steps. */
  step?: string;
  /** A question that interrupts the user is an `alertdialog`. */
  role?: "dialog" | "alertdialog";
  /** The id of the element that says what the dialog is about. */
  describedBy?: string;
  children: ReactNode;
}

export function DialogFrame({ dialogRef, className, title, step, role = "dialog", describedBy, children }: DialogFrameProps) {
  return createPortal(
    <div className={FRAME.backdrop} data-zuvi-drag-region="false">
      <section
        ref={dialogRef}
        className={`${FRAME.dialog} ${className}`}
        data-step={step}
        role={role}
        aria-modal="true"
        aria-label={title}
        aria-describedby={describedBy}
        tabIndex={-1}
      >
        <header>
          <h2>{title}</h2>
        </header>
        {children}
      </section>
    </div>,
    document.body,
  );
}
