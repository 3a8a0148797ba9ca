// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  ACTIVITY_DAYS,
  activityGrid,
  countsTowardStats,
  dayKeyOf,
  localDateKey,
  localGenerationStats,
  serverGenerationStats,
  type ActivityCell,
  type GenerationStats,
} from "./generationStats";

// Local days matter here: run in a zone with daylight saving and an offset
// from UTC, so that a day taken in UTC or stepped by 24 hours would show.
process.env.TZ = "Europe/Berlin";

// A fixed "now" in the afternoon, local summer time.
const NOW = new Date(2025, 5, 15, 15, 30);
const TODAY = "2025-06-15";

function levelsByDay(cells: readonly ActivityCell[]): Map<string, number> {
  return new Map(cells.filter((cell) => cell.count > 0).map((cell) => [cell.key, cell.level]));
}

function countsByDay(stats: GenerationStats): Record<string, number> {
  return Object.fromEntries(stats.activityCells.filter((cell) => cell.count > 0).map((cell) => [cell.key, cell.count]));
}

describe("the activity grid", () => {
  it("holds 364 consecutive local days ending today, oldest first", () => {
    const cells = activityGrid(new Map(), NOW);
    expect(cells).toHaveLength(ACTIVITY_DAYS);
    expect(cells.at(-1)?.key).toBe(TODAY);
    expect(cells[0]?.key).toBe("2024-06-17");
    const keys = new Set(cells.map((cell) => cell.key));
    expect(keys.size).toBe(ACTIVITY_DAYS);
    // Every step is one calendar day: each key is the local day after the previous one.
    for (let index = 1; index < cells.length; index += 1) {
      const [year, month, day] = (cells[index - 1]?.key ?? "").split("-").map(Number);
      expect(cells[index]?.key).toBe(localDateKey(new Date(year ?? 0, (month ?? 1) - 1, (day ?? 0) + 1)));
    }
  });

  it("runs in a zone with daylight saving", () => {
    expect(new Date(2025, 0, 1).getTimezoneOffset()).not.toBe(new Date(2025, 6, 1).getTimezoneOffset());
  });

  it("keeps whole days across daylight-saving changes, also when now is just after midnight", () => {
    for (const now of [new Date(2025, 9, 27, 0, 20), new Date(2025, 3, 1, 0, 5), new Date(2025, 3, 1, 23, 55)]) {
      const keys = activityGrid(new Map(), now).map((cell) => cell.key);
      expect(keys.at(-1)).toBe(localDateKey(now));
      expect(keys).toContain("2025-03-30");
      expect(keys).toContain("2025-03-31");
      expect(new Set(keys).size).toBe(ACTIVITY_DAYS);
    }
  });

  it.each([
    { name: "all zero", counts: {}, expected: {} },
    { name: "one active day", counts: { [TODAY]: 7 }, expected: { [TODAY]: 4 } },
    { name: "1 and 4 with maximum 4", counts: { "2025-06-01": 1, "2025-06-02": 4 }, expected: { "2025-06-01": 1, "2025-06-02": 4 } },
    { name: "3 of 4", counts: { "2025-06-01": 3, "2025-06-02": 4 }, expected: { "2025-06-01": 3, "2025-06-02": 4 } },
    {
      name: "quarter boundaries of 100",
      counts: { "2025-06-01": 25, "2025-06-02": 26, "2025-06-03": 50, "2025-06-04": 51, "2025-06-05": 75, "2025-06-06": 76, "2025-06-07": 100 },
      expected: { "2025-06-01": 1, "2025-06-02": 2, "2025-06-03": 2, "2025-06-04": 3, "2025-06-05": 3, "2025-06-06": 4, "2025-06-07": 4 },
    },
    { name: "a tiny count beside a huge one still shows", counts: { "2025-06-01": 1, "2025-06-02": 1000 }, expected: { "2025-06-01": 1, "2025-06-02": 4 } },
  ])("levels: $name", ({ counts, expected }) => {
    const cells = activityGrid(new Map(Object.entries(counts)), NOW);
    expect(Object.fromEntries(levelsByDay(cells))).toEqual(expected);
    expect(cells.filter((cell) => cell.count === 0).every((cell) => cell.level === 0)).toBe(true);
  });

  it("ignores days outside the last 364", () => {
    const cells = activityGrid(new Map([["2024-06-16", 50], ["2025-06-16", 50], ["2025-06-10", 2]]), NOW);
    expect(Object.fromEntries(levelsByDay(cells))).toEqual({ "2025-06-10": 4 });
  });

  it("labels each day in the runtime's locale with day, short month and year", () => {
    const cells = activityGrid(new Map(), NOW);
    const expected = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" }).format(NOW);
    expect(cells.at(-1)?.label).toBe(expected);
  });
});

describe("day keys", () => {
  it("lands a timestamp on its local calendar day, not the UTC day", () => {
    const lateEvening = new Date(2025, 5, 14, 23, 45);
    const earlyMorning = new Date(2025, 5, 15, 0, 15);
    expect(dayKeyOf(lateEvening.toISOString())).toBe("2025-06-14");
    expect(dayKeyOf(earlyMorning.toISOString())).toBe("2025-06-15");
    expect(dayKeyOf(earlyMorning.getTime())).toBe("2025-06-15");
  });

  it.each([undefined, null, "", "   ", "not a date", {}, true])("gives no key for %s", (value) => {
    expect(dayKeyOf(value)).toBeNull();
  });

  it("writes years, months and days with their leading zeros", () => {
    expect(localDateKey(new Date(2025, 0, 5))).toBe("2025-01-05");
  });
});

describe("the account's figures", () => {
  it("is null without a reply, and zeros for a text reply", () => {
    expect(serverGenerationStats(null, NOW)).toBeNull();
    expect(serverGenerationStats(undefined, NOW)).toBeNull();
    const fromText = serverGenerationStats("Service temporarily unavailable", NOW);
    expect(fromText).not.toBeNull();
    expect(fromText?.total).toBe(0);
    expect(fromText?.totals).toEqual({ image: 0, video: 0, audio: 0, text: 0 });
    expect(fromText?.activityCells).toHaveLength(ACTIVITY_DAYS);
  });

  it("normalises totals: numeric texts count, negatives and junk give 0, halves round up", () => {
    const stats = serverGenerationStats(
      { totals: { image: "12", video: -3, audio: 2.5, text: "many" }, today: { image: 1.4, video: null, text: 3 } },
      NOW,
    );
    expect(stats?.totals).toEqual({ image: 12, video: 0, audio: 3, text: 0 });
    expect(stats?.today).toEqual({ image: 1, video: 0, audio: 0, text: 3 });
    expect(stats?.total).toBe(15);
  });

  it("shows the totals and an all-zero grid when the reply has no activity", () => {
    const stats = serverGenerationStats({ totals: { image: 4 } }, NOW);
    expect(stats?.total).toBe(4);
    expect(stats?.activityCells.every((cell) => cell.count === 0 && cell.level === 0)).toBe(true);
  });

  it("reduces activity items: date or day, same days add up, bad counts dropped, 2.5 counts as 3", () => {
    const stats = serverGenerationStats(
      {
        activity: [
          { date: "2025-06-01", count: 2 },
          { day: "2025-06-01", count: 1 },
          { date: "2025-06-02", count: 2.5 },
          { date: "2025-06-03", count: 0 },
          { date: "2025-06-04", count: -2 },
          { date: "2025-06-05", count: "lots" },
          { date: "", count: 9 },
          { count: 9 },
          { date: "someday", count: 9 },
          { date: "2023-01-01", count: 9 },
          "garbage",
        ],
      },
      NOW,
    );
    expect(stats === null ? null : countsByDay(stats)).toEqual({ "2025-06-01": 3, "2025-06-02": 3 });
    // The activity never enters the totals.
    expect(stats?.total).toBe(0);
  });

  it("takes a plain day text unchanged and a timestamp as its local day", () => {
    const evening = new Date(2025, 5, 9, 23, 30);
    const stats = serverGenerationStats(
      {
        activity: [
          { date: "2025-06-08", count: 1 },
          { date: evening.toISOString(), count: 1 },
        ],
      },
      NOW,
    );
    expect(stats === null ? null : countsByDay(stats)).toEqual({ "2025-06-08": 1, "2025-06-09": 1 });
  });
});

describe("the device count", () => {
  const at = (day: number, hour = 12): string => new Date(2025, 5, day, hour).toISOString();

  it("counts generated outputs by kind and day, and leaves local files out", () => {
    const stats = localGenerationStats(
      [
        { id: "cloud-1", kind: "image", createdAt: at(15), remoteStatus: "available" },
        { id: "cloud-2", kind: "image", createdAt: at(14) },
        { id: "mock-3", kind: "video", createdAt: at(15) },
        { id: "input-output-4", kind: "image", createdAt: at(15) },
        { id: "output-5", kind: "audio", createdAt: at(15) },
        { id: "local-text-6", kind: "text", createdAt: at(15), remoteStatus: "local-only" },
        { id: "cloud-7", kind: "audio" },
        { id: "cloud-8", kind: "audio", createdAt: "garbled" },
      ],
      [],
      NOW,
    );
    expect(stats.totals).toEqual({ image: 2, video: 1, audio: 0, text: 0 });
    expect(stats.today).toEqual({ image: 1, video: 1, audio: 0, text: 0 });
    expect(stats.total).toBe(3);
    expect(countsByDay(stats)).toEqual({ "2025-06-14": 1, [TODAY]: 2 });
  });

  it("counts completed text runs on the day they finished; failed runs and other kinds count nothing", () => {
    const stats = localGenerationStats(
      [],
      [
        { status: "completed", outputKind: "text", finishedAt: at(13), startedAt: at(12) },
        { status: "completed", outputKind: "text", updatedAt: at(15), startedAt: at(10) },
        { status: "completed", outputKind: "text", startedAt: at(11) },
        { status: "completed", outputKind: "text", finishedAt: "not a date", startedAt: at(11) },
        { status: "failed", outputKind: "text", finishedAt: at(15) },
        { status: "cancelled", outputKind: "text", finishedAt: at(15) },
        { status: "completed", outputKind: "image", finishedAt: at(15) },
      ],
      NOW,
    );
    expect(stats.totals).toEqual({ image: 0, video: 0, audio: 0, text: 3 });
    expect(stats.today.text).toBe(1);
    expect(countsByDay(stats)).toEqual({ "2025-06-13": 1, [TODAY]: 1, "2025-06-11": 1 });
  });

  it("counts a cloud text result once when its run names the output", () => {
    const stats = localGenerationStats(
      [{ id: "cloud-text", kind: "text", createdAt: at(15) }],
      [
        { status: "completed", outputKind: "text", finishedAt: at(15), outputAssetIds: ["cloud-text"] },
        { status: "completed", outputKind: "text", finishedAt: at(15), outputAssetIds: ["local-only-result"] },
      ],
      NOW,
    );
    expect(stats.totals.text).toBe(2);
  });

  it.each([
    { output: { id: "abc", remoteStatus: "available" }, counts: true },
    { output: { id: "abc", remoteStatus: undefined }, counts: true },
    { output: { id: "abc", remoteStatus: "local-only" }, counts: false },
    { output: { id: "input-output-1" }, counts: false },
    { output: { id: "output-1", remoteStatus: "available" }, counts: false },
  ])("countsTowardStats($output) is $counts", ({ output, counts }) => {
    expect(countsTowardStats(output)).toBe(counts);
  });
});
