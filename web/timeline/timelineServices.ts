// The timeline's access to the bridge: rendering, stopping a render, the
// media cache of posters, strips and waveforms, and the media probe. The
// timeline's modules reach these commands through here only.

import { cancelTimelineRender, prepareTimelineMediaCache, probeMedia, renderTimeline } from "../bridge";

export interface TimelineServices {
  renderTimeline: typeof renderTimeline;
  cancelRender: typeof cancelTimelineRender;
  prepareTimelineMediaCache: typeof prepareTimelineMediaCache;
  probe: typeof probeMedia;
}

export const timelineServices: TimelineServices = {
  renderTimeline,
  cancelRender: cancelTimelineRender,
  prepareTimelineMediaCache,
  probe: probeMedia,
};
