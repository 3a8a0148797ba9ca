// The Task Log panel: every node run of this session, newest first. A row
// leads back to its node and output; its menu copies the run's id, opens the
// output's web address or reveals its file.

import { Check, Clock, ListX, TriangleAlert } from "lucide-react";
import { useCallback, useMemo, useState, type MouseEvent } from "react";

import { useSettingsTranslation } from "../../i18n";
import { TERMINAL_RUN_STATUSES } from "../../model";
import { useOutputsStore } from "../../outputs";
import { useTickingNow, WorkspacePanel } from "../../shell";
import { taskStatusLabels } from "../runs/presentation";
import { TaskLogContextMenu } from "./TaskLogContextMenu";
import { selectTaskLogRow } from "./selectTaskLogRow";
import { taskLogRow, type TaskLogRow } from "./taskLogRows";
import { useTaskLogStore, type TaskLogEntry } from "./taskLogStore";
import "./taskLogPanel.css";

const TICK_MS = 1000;

function RowIcon({ tone }: { tone: TaskLogRow["tone"] }) {
  if (tone === "completed") return <Check size={14} aria-hidden="true" />;
  if (tone === "failed") return <TriangleAlert size={14} aria-hidden="true" />;
  return <Clock size={14} aria-hidden="true" />;
}

interface OpenMenu {
  row: TaskLogRow;
  x: number;
  y: number;
}

export function TaskLogPanel() {
  const { t } = useSettingsTranslation();
  const entries = useTaskLogStore((state) => state.entries);
  const clearFinished = useTaskLogStore((state) => state.clearFinished);
  const outputs = useOutputsStore((state) => state.outputs);
  // Running rows count up each second; finished runs keep their own duration.
  const now = useTickingNow(
    entries.some((entry) => !TERMINAL_RUN_STATUSES.has(entry.status)),
    TICK_MS,
  );
  const labels = useMemo(() => taskStatusLabels(t), [t]);
  const rows = useMemo(() => entries.map((entry) => taskLogRow(entry, { labels, t, outputs, now })), [entries, labels, t, outputs, now]);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  const openMenu = (row: TaskLogRow) => (event: MouseEvent) => {
    event.preventDefault();
    // The context-menu key reports no pointer: the menu opens under the row instead.
    const fromKeyboard = event.clientX === 0 && event.clientY === 0;
    const box = event.currentTarget.getBoundingClientRect();
    setMenu({ row, x: fromKeyboard ? box.left : event.clientX, y: fromKeyboard ? box.bottom : event.clientY });
  };

  return (
    <WorkspacePanel className="queue-dock">
      {rows.length > 0 && (
        <div className="panel-heading queue-dock-heading">
          <button
            type="button"
            className="queue-dock-clear"
            aria-label={t("taskLog.actions.clearFinished")}
            title={t("taskLog.actions.clearFinished")}
            onClick={clearFinished}
          >
            <ListX size={14} aria-hidden="true" />
          </button>
        </div>
      )}
      <div className="task-list">
        {rows.length === 0 ? (
          <p className="empty-state">{t("taskLog.empty")}</p>
        ) : (
          rows.map((row) => (
            <button
              key={row.entry.id}
              type="button"
              className={["task-item", row.tone, row.output === undefined ? "" : "has-output"].filter(Boolean).join(" ")}
              title={row.tooltip === "" ? undefined : row.tooltip}
              onClick={() => selectTaskLogRow(row)}
              onContextMenu={openMenu(row)}
            >
              <span className="task-item-icon">
                <RowIcon tone={row.tone} />
              </span>
              <span className="task-item-name">{row.name}</span>
              <span className="task-item-detail">{[row.label, row.detail].filter(Boolean).join(" / ")}</span>
            </button>
          ))
        )}
      </div>
      {menu !== null && <TaskLogContextMenu row={menu.row} x={menu.x} y={menu.y} onClose={closeMenu} />}
    </WorkspacePanel>
  );
}
