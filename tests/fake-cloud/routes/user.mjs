// The signed-in user's profile and generation statistics.

function profile({ account, state }) {
  return { status: 200, json: { ...account.profile, ...state.knobs.profile } };
}

function dayKey(date) {
  return date.toISOString().slice(0, 10);
}

// Fixed figures; the activity covers the last 30 days counted back from the
// server's current UTC day so the grid always shows something.
export function demoGenerationStats(now = new Date()) {
  const today = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate()));
  const activity = [];
  for (let back = 29; back >= 0; back -= 1) {
    const count = (back * 7 + 3) % 6;
    if (count === 0) continue;
    activity.push({ date: dayKey(new Date(today.getTime() - back * 86_400_000)), count });
  }
  return {
    totals: { image: 128, video: 24, audio: 12, text: 40 },
    today: { image: 3, video: 1, audio: 0, text: 2 },
    activity,
  };
}

function generationStats({ state }) {
  return { status: 200, json: state.knobs.generationStats ?? demoGenerationStats() };
}

export const userRoutes = [
  { method: "GET", path: "/user/profile", auth: true, handle: profile },
  { method: "GET", path: "/user/generation-stats", auth: true, handle: generationStats },
];
