// The user tab: profile and credits, then the generation statistics.

import type { DeviceStatsSources } from "../statistics/deviceSources";
import { ProfilePanel, type ProfileUser } from "../statistics/ProfilePanel";
import { UserStatistics } from "../statistics/UserStatistics";
import type { GenerationStatsSource } from "../statistics/useGenerationStatsSource";

export interface UserPageProps {
  user: ProfileUser;
  statsSource: GenerationStatsSource;
  deviceStats: DeviceStatsSources;
}

export function UserPage({ user, statsSource, deviceStats }: UserPageProps) {
  return (
    <div className="settings-user-page">
      <ProfilePanel user={user} />
      <UserStatistics source={statsSource} deviceSources={deviceStats} />
    </div>
  );
}
