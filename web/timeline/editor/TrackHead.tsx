// A track's head left of its row: its id and the lock and show/sound switches.

import { Eye, EyeOff, Lock, LockOpen, Volume2, VolumeX } from "lucide-react";

import { useSettingsTranslation } from "../../i18n";
import type { TimelineTrack } from "../model";
import { useTimelineStore } from "../timelineStore";
import { TRACK_HEIGHT } from "./pointer";

export function TrackHead({ track }: { track: TimelineTrack }) {
  const { t } = useSettingsTranslation();
  const update = useTimelineStore((state) => state.updateTrack);
  const audio = track.kind === "audio";
  const off = audio ? track.muted === true : track.hidden === true;
  const toggleKey = audio ? (off ? "timeline.track.unmute" : "timeline.track.mute") : off ? "timeline.track.show" : "timeline.track.hide";
  const toggleLabel = t(toggleKey, { track: track.id });
  const lockLabel = t(track.locked ? "timeline.track.unlock" : "timeline.track.lock", { track: track.id });
  const ToggleIcon = audio ? (off ? VolumeX : Volume2) : off ? EyeOff : Eye;
  return (
    <div className="timeline-track-head" style={{ height: TRACK_HEIGHT }}>
      <span className="track-id" title={track.name}>
        {track.id}
      </span>
      <button
        type="button"
        className="track-switch"
        aria-pressed={track.locked === true}
        aria-label={lockLabel}
        title={lockLabel}
        onClick={() => update(track.id, { locked: !track.locked })}
      >
        {track.locked ? <Lock size={12} aria-hidden="true" /> : <LockOpen size={12} aria-hidden="true" />}
      </button>
      <button
        type="button"
        className="track-switch"
        aria-pressed={off}
        aria-label={toggleLabel}
        title={toggleLabel}
        onClick={() => update(track.id, audio ? { muted: !off } : { hidden: !off })}
      >
        <ToggleIcon size={12} aria-hidden="true" />
      </button>
    </div>
  );
}
