import type { ReactNode } from "react";

/** A line at the top of a panel that shows sample content, saying so. */
export function SampleNotice({ children }: { children: ReactNode }) {
  return (
    <p className="panel-sample-notice" role="note">
      {children}
    </p>
  );
}
