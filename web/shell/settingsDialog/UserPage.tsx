// The user tab: profile and credits, then the generation statistics.

import { ProfilePanel, type ProfileUser } from "../statistics/ProfilePanel";
import { UserStatistics } from "../statistics/UserStatistics";
import type { GenerationStatsSource } from "../statistics/useGenerationStatsSource";

export interface UserPageProps {
  user: ProfileUser;
  statsSource: GenerationStatsSource;
}

export function UserPage({ user, statsSource }: UserPageProps) {
  return (
    <div className="settings-user-page">
      <ProfilePanel user={user} />
      <UserStatistics source={statsSource} />
    </div>
  );
}
