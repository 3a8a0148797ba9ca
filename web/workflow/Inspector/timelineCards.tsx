// Where the timeline's own Inspector cards go: a selected director clip
// first, then a selected clip with its track. The timeline brings the cards
// and the lookups that find a clip by id; until it selects clips, nothing
// is shown here and the node card below keeps its place.

import type { ReactNode } from "react";

import type { Timeline } from "../../timeline";

export function timelineSelectionCard(_timeline: Timeline, _selectedClipId: string | null): ReactNode {
  return null;
}
