// The update endpoint the desktop app asks for a newer version. The `update`
// knob decides: null (the default) answers 204, no update; an object answers
// 200 with it as JSON ({version, notes, pub_date, url, signature}), sent as
// given so that tests can offer malformed descriptions too. The package
// itself is a media file (routes/media.mjs), so that it is served with
// ranges, pauses and drops like any other download.

function updateDescription({ state }) {
  const update = state.knobs.update;
  if (update === null || update === undefined) return { status: 204 };
  return { status: 200, json: update };
}

export const updateRoutes = [
  { method: "GET", path: "/api/studio/updates/:target/:arch/:version", auth: false, handle: updateDescription },
];
