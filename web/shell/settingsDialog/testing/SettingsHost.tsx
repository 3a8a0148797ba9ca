// Test support: the studio's part around the settings dialog, i.e. the open
// flag, opened by the account menu's entry or by the open event, the query
// cache and the language sync.

import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { useEffect, useState, type ComponentType } from "react";
import type { StorageSectionProps } from "../../../session";
import { LanguageSync } from "../../settings/LanguageSync";
import { createStudioQueryClient } from "../../app/queryClient";
import { SETTINGS_OPEN_EVENT } from "../../app/windowEvents";
import { emptyLiveList } from "../../app/liveList";
import type { DeviceStatsSources } from "../../statistics/deviceSources";
import type { ProfileUser } from "../../statistics/ProfilePanel";
import { SettingsDialog } from "../SettingsDialog";

export const ACCOUNT_MENU_ENTRY = "Account menu settings";

export const testUser: ProfileUser = { name: "Demo Artist", email: "demo@zuvi.studio", initials: "DA", credits: 12500 };

export interface SettingsHostProps {
  initiallyOpen?: boolean;
  client?: QueryClient;
  user?: ProfileUser;
  deviceStats?: DeviceStatsSources;
  StorageSection?: ComponentType<StorageSectionProps> | null;
}

const noDeviceStats: DeviceStatsSources = { outputs: emptyLiveList(), runLog: emptyLiveList() };

export function SettingsHost({
  initiallyOpen = true,
  client,
  user = testUser,
  deviceStats = noDeviceStats,
  StorageSection = null,
}: SettingsHostProps) {
  const [queryClient] = useState(() => client ?? createStudioQueryClient());
  const [open, setOpen] = useState(initiallyOpen);
  useEffect(() => {
    const onOpen = () => setOpen(true);
    window.addEventListener(SETTINGS_OPEN_EVENT, onOpen);
    return () => window.removeEventListener(SETTINGS_OPEN_EVENT, onOpen);
  }, []);
  return (
    <QueryClientProvider client={queryClient}>
      <LanguageSync />
      <button type="button" onClick={() => setOpen(true)}>
        {ACCOUNT_MENU_ENTRY}
      </button>
      <SettingsDialog
        open={open}
        onClose={() => setOpen(false)}
        user={user}
        deviceStats={deviceStats}
        StorageSection={StorageSection}
      />
    </QueryClientProvider>
  );
}
