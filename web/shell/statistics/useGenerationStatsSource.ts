// The account's figures and the user's choice of source. The settings dialog
// holds this for as long as it is mounted, so the choice survives closing and
// reopening, and the request runs whenever the dialog is open, whatever tab
// is shown.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { userApi } from "../auth/authApi";
import { serverGenerationStats, type GenerationStats } from "./generationStats";

export type StatsSource = "server" | "local";

export const GENERATION_STATS_QUERY_KEY = ["user-generation-stats"] as const;
export const GENERATION_STATS_FRESH_MS = 60_000;

export interface GenerationStatsSource {
  statsSource: StatsSource;
  setStatsSource(source: StatsSource): void;
  /** The account's figures; null while none have arrived or when the reply was empty. */
  serverStats: GenerationStats | null;
  /** The request failed and no figures are at hand: "Account" cannot be chosen. */
  accountUnavailable: boolean;
}

export function useGenerationStatsSource(open: boolean): GenerationStatsSource {
  const [statsSource, setStatsSource] = useState<StatsSource>("server");
  const query = useQuery({
    queryKey: GENERATION_STATS_QUERY_KEY,
    queryFn: () => userApi.getGenerationStats(),
    enabled: open,
    staleTime: GENERATION_STATS_FRESH_MS,
    refetchOnWindowFocus: false,
    retry: false,
  });
  const serverStats = useMemo(
    () => (query.data === undefined ? null : serverGenerationStats(query.data)),
    [query.data],
  );
  const accountUnavailable = query.isError && serverStats === null;

  // A failed request is not reported: the page quietly shows this device's
  // count, and does not move back by itself once the service answers again.
  useEffect(() => {
    if (accountUnavailable && statsSource === "server") {
      setStatsSource("local");
    }
  }, [accountUnavailable, statsSource]);
  // The render that disables "Account" already shows this device: the effect
  // above only keeps that choice, one render later.
  const shownSource: StatsSource = accountUnavailable ? "local" : statsSource;

  return { statsSource: shownSource, setStatsSource, serverStats, accountUnavailable };
}
