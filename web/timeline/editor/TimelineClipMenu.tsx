// The menu of a timeline clip. A failing action is logged and named in the
// status bar (a failed reveal in its own words); the menu closes on every
// action, a press outside or Escape.

import { useRef } from "react";
import { createPortal } from "react-dom";

import { openExternalUrl, openOutputFile, revealOutputFile } from "../../bridge";
import { translate, useSettingsTranslation, type TextKey } from "../../i18n";
import { reportFailure, setStatusLine, statusText, useDismissOnOutsidePress, useMenuInViewport } from "../../shell";
import { findTimelineClip, normalizeFps, type TimelineClip } from "../model";
import { useTimelineStore } from "../timelineStore";
import { groupActionFor, playheadFrameOf, runGroupAction } from "./commands";
import { playheadInside } from "./playheadCommands";

export interface ClipMenuPlace {
  clipId: string;
  x: number;
  y: number;
}

export function clipLocalPath(clip: TimelineClip): string | undefined {
  return clip.asset?.path || clip.asset?.projectPath || undefined;
}

export function clipRemoteUrl(clip: TimelineClip): string | undefined {
  const asset = clip.asset;
  const metadata = asset?.metadata ?? {};
  const candidates = [asset?.url, metadata.thumbnailUrl, metadata.firstFrameUrl, metadata.lastFrameUrl];
  return candidates.find((url): url is string => typeof url === "string" && /^https?:\/\//i.test(url));
}

export function TimelineClipMenu({ place, onClose }: { place: ClipMenuPlace; onClose(): void }) {
  const { t } = useSettingsTranslation();
  const menu = useRef<HTMLDivElement>(null);
  useDismissOnOutsidePress(menu, onClose);
  const position = useMenuInViewport(menu, place.x, place.y);
  const timeline = useTimelineStore((state) => state.timeline);
  const selectedIds = useTimelineStore((state) => state.selectedClipIds);
  const found = findTimelineClip(timeline, place.clipId);
  if (!found) return null;
  const { clip } = found;
  const inside = playheadInside(clip, playheadFrameOf(timeline), normalizeFps(timeline.fps));
  const local = clipLocalPath(clip);
  const remote = clipRemoteUrl(clip);
  const selected = selectedIds.includes(clip.id);
  const group = selected ? groupActionFor(selectedIds) : null;

  const run = (label: TextKey, action: () => Promise<unknown> | void) => () => {
    onClose();
    Promise.resolve()
      .then(action)
      .catch((error: unknown) => {
        console.error(`[Timeline] ${translate(label)} failed`, error);
        setStatusLine(statusText("timeline.errors.actionFailed", { action: statusText(label) }));
      });
  };

  return createPortal(
    <div ref={menu} className="project-context-menu timeline-clip-menu" role="menu" style={position} onContextMenu={(event) => event.preventDefault()}>
      <button
        type="button"
        role="menuitem"
        disabled={local === undefined && remote === undefined}
        onClick={run("timeline.context.open", () => (local !== undefined ? openOutputFile(local) : remote !== undefined ? openExternalUrl(remote) : undefined))}
      >
        {t("timeline.context.open")}
      </button>
      <button
        type="button"
        role="menuitem"
        disabled={local === undefined}
        onClick={() => {
          onClose();
          // The reveal's own sentence says why nothing opened.
          if (local === undefined) return;
          const log = `[Timeline] ${translate("timeline.context.showInFolder")} failed`;
          revealOutputFile(local).catch((error: unknown) => reportFailure(log, error));
        }}
      >
        {t("timeline.context.showInFolder")}
      </button>
      <button
        type="button"
        role="menuitem"
        disabled={!inside}
        onClick={run("timeline.context.splitAtPlayhead", () => void useTimelineStore.getState().splitClip(clip.id, useTimelineStore.getState().timeline.playheadSeconds))}
      >
        {t("timeline.context.splitAtPlayhead")}
      </button>
      {group !== null ? (
        <button
          type="button"
          role="menuitem"
          onClick={run(`timeline.actions.${group}`, () => runGroupAction(group))}
        >
          {t(`timeline.actions.${group}`)}
        </button>
      ) : null}
      <button
        type="button"
        role="menuitem"
        onClick={run("timeline.context.delete", () => {
          const store = useTimelineStore.getState();
          store.removeClips(selected ? store.selectedClipIds : [clip.id]);
        })}
      >
        {t("timeline.context.delete")}
      </button>
    </div>,
    document.body,
  );
}
