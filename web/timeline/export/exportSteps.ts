// The steps of the export dialog and the file a finished render reports.

import type { useSettingsTranslation, TextKey } from "../../i18n";

export interface ExportedFile {
  name: string;
  path: string;
  /** Clips left out of the render because their media was not found. */
  skipped: number;
}

export type ExportStep =
  | { step: "setup"; notice?: TextKey }
  | { step: "running"; fraction: number; stopping: boolean }
  | { step: "done"; exported: ExportedFile };

/** The done step's sentence, also shown by the editor's header. */
export function exportedText(t: ReturnType<typeof useSettingsTranslation>["t"], exported: ExportedFile): string {
  return exported.skipped > 0
    ? t("timeline.render.renderedWithSkipped", { name: exported.name, count: exported.skipped })
    : t("timeline.render.rendered", { name: exported.name });
}
