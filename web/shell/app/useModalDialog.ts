// While a modal dialog is shown the studio behind it is inert and every key
// press belongs to the dialog: no shortcut of the studio fires, and Escape
// asks the dialog (not the studio) to close.

import { useEffect, useRef, type RefObject } from "react";

export const STUDIO_SHELL_SELECTOR = ".studio-shell";

export function useModalDialog(dialogRef: RefObject<HTMLElement | null>, onClose: () => void): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const shell = document.querySelector<HTMLElement>(STUDIO_SHELL_SELECTOR);
    const wasInert = shell?.hasAttribute("inert") ?? false;

    // The shell rewrites its inert attribute from its own state on every
    // render; put it back each time that happens while the dialog is open.
    let observer: MutationObserver | null = null;
    if (shell) {
      shell.setAttribute("inert", "");
      observer = new MutationObserver(() => {
        if (!shell.hasAttribute("inert")) shell.setAttribute("inert", "");
      });
      observer.observe(shell, { attributes: true, attributeFilter: ["inert"] });
    }

    const onKeyDown = (event: KeyboardEvent) => {
      event.stopPropagation();
      const dialog = dialogRef.current;
      const inside = dialog !== null && event.target instanceof Node && dialog.contains(event.target);
      if (!inside) event.preventDefault();
      if (event.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKeyDown, true);

    return () => {
      observer?.disconnect();
      if (shell && !wasInert) shell.removeAttribute("inert");
      window.removeEventListener("keydown", onKeyDown, true);
    };
  }, [dialogRef]);
}
