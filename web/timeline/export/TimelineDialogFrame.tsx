// The frame the timeline's modal dialogs share: a backdrop on the page body
// (outside the studio shell that the dialog makes inert) and a titled card.

import type { ReactNode, RefObject } from "react";
import { createPortal } from "react-dom";

import { TIMELINE_EXPORT_CLASSES as EXPORT } from "./timelineExportClasses";

export interface TimelineDialogFrameProps {
  dialogRef: RefObject<HTMLElement | null>;
  /** Added to the card's class. */
  className: string;
  title: string;
  /** Written as `data-step`, for the dialogs that go through steps. */
  step?: string;
  children: ReactNode;
}

export function TimelineDialogFrame({ dialogRef, className, title, step, children }: TimelineDialogFrameProps) {
  return createPortal(
    <div className={EXPORT.backdrop} data-zuvi-drag-region="false">
      <section
        ref={dialogRef}
        className={`${EXPORT.dialog} ${className}`}
        data-step={step}
        role="dialog"
        aria-modal="true"
        aria-label={title}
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
