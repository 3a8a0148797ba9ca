import type { ComponentPropsWithRef } from "react";

export type WorkspacePanelProps = ComponentPropsWithRef<"section">;

/** The section every studio panel is drawn in; everything but the class passes through. */
export function WorkspacePanel({ className, ...rest }: WorkspacePanelProps) {
  const classes = className ? `workspace-panel ${className}` : "workspace-panel";
  return <section {...rest} className={classes} />;
}
